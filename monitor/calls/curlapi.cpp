/*
 * Loads libcurl on the first call of LoadCurl and keeps the outcome in static variables for the
 * rest of the run. Success hands out the same table of function pointers each time, failure the
 * same reason, and neither is tried again. The mutex is held throughout, so a second thread waits
 * for the first load instead of seeing a half-filled table.
 */
#include "monitor/calls/curlapi.h"

#include <QLibrary>
#include <QMutex>

namespace {

// The pointer type is deduced from the table's field. A missing symbol gives false, which ends the
// chain of && in LoadCurl.
template <typename Function> bool Resolve(QLibrary& library, const char* name, Function* function) {
    *function = reinterpret_cast<Function>(library.resolve(name));
    return *function != nullptr;
}

} // namespace

const CurlApi* LoadCurl(QString* error) {
    static QMutex mutex;
    static CurlApi api;
    static bool loaded = false;
    static QString why;
    QMutexLocker lock(&mutex);
    // Not loaded and no reason noted means that nothing has been tried yet.
    if (!loaded && why.isEmpty()) {
        // Loaded for good: libcurl must not go away while a handle lives.
        QLibrary library(QStringLiteral("curl"), 4);
        library.setLoadHints(QLibrary::PreventUnloadHint);
        const bool resolved = library.load() &&
                              Resolve(library, "curl_global_init", &api.global_init) &&
                              Resolve(library, "curl_easy_init", &api.easy_init) &&
                              Resolve(library, "curl_easy_cleanup", &api.easy_cleanup) &&
                              Resolve(library, "curl_easy_setopt", &api.easy_setopt) &&
                              Resolve(library, "curl_easy_perform", &api.easy_perform) &&
                              Resolve(library, "curl_easy_strerror", &api.easy_strerror) &&
                              Resolve(library, "curl_slist_append", &api.slist_append) &&
                              Resolve(library, "curl_slist_free_all", &api.slist_free_all);
        if (!resolved)
            why = QStringLiteral("libcurl could not be loaded: ") + library.errorString();
        else if (api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            why = QStringLiteral("libcurl could not be initialised");
        else
            loaded = true;
    }
    if (!loaded && error)
        *error = why;
    return loaded ? &api : nullptr;
}

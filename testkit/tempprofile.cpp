/*
 * Swaps the process's environment and working directory for temporary ones on construction and
 * puts them back on destruction, so profiles that overlap must end in reverse order.
 */
#include "testkit/tempprofile.h"

#include <QDir>
#include <QFile>
#include <cstdlib>

namespace {

// The user's folders that a test's profile stands in for.
const char* const kHomes[] = {"XDG_CONFIG_HOME", "XDG_CACHE_HOME"};

} // namespace

TempProfile::TempProfile() : oldCwd_(QDir::currentPath()) {
    // Must come before the qputenv calls, which overwrite these values.
    for (const char* name : kHomes) {
        saved_.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
    }
    QDir().mkpath(configHome());
    QDir().mkpath(cacheHome());
    QDir().mkpath(workDir());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome()));
    QDir::setCurrent(workDir());
}

TempProfile::~TempProfile() {
    // Leaves the temporary folder before root_, destroyed after this body, removes it.
    QDir::setCurrent(oldCwd_);
    for (const Saved& saved : saved_) {
        if (saved.wasSet)
            qputenv(saved.name, saved.value);
        else
            qunsetenv(saved.name);
    }
}

void TempProfile::touchWorkFile(const QString& name) const {
    QFile file(workDir() + u'/' + name);
    file.open(QIODevice::WriteOnly);
}

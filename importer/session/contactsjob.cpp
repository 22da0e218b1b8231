#include "importer/session/contactsjob.h"

#include "importer/session/bookcachefile.h"
#include "importer/session/sessiontexts.h"

#include <algorithm>

namespace {

CardDavAccount AccountOf(const ImportRequest& request, const QString& caFile) {
    return {request.server.trimmed(), request.user, request.password, QString(), caFile};
}

// The book read, its cache brought up to date (a window's import starts the cache afresh).
ContactFetch ReadBook(const CardDavAccount& account, const QString& book, const FetchLimits& limits,
                      FetchScope scope) {
    BookCache cache =
        scope == FetchScope::Changes ? LoadBookCache(account.user, book) : BookCache();
    ContactFetch read = FetchCardDavBook(account, book, limits, &cache);
    if (read.ok)
        SaveBookCache(account.user, book, cache);
    return read;
}

} // namespace

ContactFetch FetchContacts(const ImportRequest& request, const QString& caFile,
                           const FetchLimits& limits, FetchScope scope) {
    if (request.source == ContactSource::VCardFile)
        return ReadVCardFile(request.vcardFile);
    const CardDavAccount account = AccountOf(request, caFile);
    const bool findOnly = scope == FetchScope::BooksOnly;
    const QString book = findOnly ? QString() : request.book;
    if (!book.isEmpty())
        return ReadBook(account, book, limits, scope);
    ContactFetch found = FindCardDavBooks(account, limits);
    // With one address book there is nothing to choose: it is read at once.
    if (!found.ok || found.books.size() != 1 || findOnly)
        return found;
    ContactFetch read = ReadBook(account, found.books.first().url, limits, scope);
    read.books = found.books;
    return read;
}

// Server, user and password are checked in that order and the first empty one is named. Only the
// server is trimmed, so a password of spaces counts as filled in.
QString MissingAccountField(const ImportRequest& request) {
    const char16_t* missing = request.server.trimmed().isEmpty() ? u"サーバーのアドレス"
                              : request.user.isEmpty()           ? u"ユーザー名"
                              : request.password.isEmpty()       ? u"パスワード"
                                                                 : nullptr;
    return missing ? sessiontext::FillIn(QString::fromUtf16(missing)) : QString();
}

CardDavBook ChosenBook(const QList<CardDavBook>& books, const QString& chosenBefore) {
    const auto kept = std::find_if(books.cbegin(), books.cend(), [&](const CardDavBook& book) {
        return book.url == chosenBefore;
    });
    // For an empty list value(0) gives a default-constructed book instead of reading out of range.
    return kept != books.cend() ? *kept : books.value(0);
}

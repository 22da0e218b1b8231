/*
 * Reads contacts for the two sources that need no browser: a vCard file goes straight to its
 * reader, and a CardDAV account is either read at a known book address or searched first.
 * FetchContacts touches only its arguments, so it can run on the worker, while the two small
 * helpers serve the session before the job and after it.
 */
#include "importer/session/contactsjob.h"

#include "importer/session/sessiontexts.h"

#include <algorithm>

namespace {

CardDavAccount AccountOf(const ImportRequest& request, const QString& caFile) {
    return {request.server.trimmed(), request.user, request.password, QString(), caFile};
}

} // namespace

ContactFetch FetchContacts(const ImportRequest& request, const QString& caFile,
                           const FetchLimits& limits, bool findOnly) {
    if (request.source == ContactSource::VCardFile)
        return ReadVCardFile(request.vcardFile);
    const CardDavAccount account = AccountOf(request, caFile);
    // A search drops the remembered book, since a book address would skip the search below.
    const QString book = findOnly ? QString() : request.book;
    if (!book.isEmpty())
        return FetchCardDavBook(account, book, limits);
    ContactFetch found = FindCardDavBooks(account, limits);
    // With one address book there is nothing to choose: it is read at once.
    if (!found.ok || found.books.size() != 1 || findOnly)
        return found;
    ContactFetch read = FetchCardDavBook(account, found.books.first().url, limits);
    // The read's result replaces the search's, so the single book is copied over for the session
    // to show and remember.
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

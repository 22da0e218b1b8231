#include "importer/session/importrequest.h"

#include "importer/session/sourceorigin.h"

#include <QFileInfo>

// The code stays empty and the format stays AddressBook, the defaults of ImportRequest.
ImportRequest RequestOf(const SourceChoice& choice) {
    ImportRequest request;
    request.source = choice.source;
    request.vcardFile = choice.vcardFile;
    request.server = choice.cardDavServer;
    request.user = choice.cardDavUser;
    request.password = choice.cardDavPassword;
    request.book = choice.cardDavBook;
    request.bookName = choice.cardDavBookName;
    return request;
}

void KeepChoice(const ImportRequest& request, SourceChoice* choice) {
    choice->source = request.source;
    choice->vcardFile = request.vcardFile;
    // The server is stored without the spaces typed around it; user and password are kept exactly
    // as typed.
    choice->cardDavServer = request.server.trimmed();
    choice->cardDavUser = request.user;
    choice->cardDavPassword = request.password;
    choice->cardDavBook = request.book;
    choice->cardDavBookName = request.bookName;
}

BookSource SourceOf(const ImportRequest& request) {
    switch (request.source) {
    case ContactSource::VCardFile: {
        const QFileInfo file(request.vcardFile);
        return {QStringLiteral("vcard:") + file.absoluteFilePath(), file.fileName(),
                OriginOf(request)};
    }
    case ContactSource::CardDav:
        return {QStringLiteral("carddav:") + request.book,
                request.bookName.isEmpty() ? request.book : request.bookName, OriginOf(request)};
    case ContactSource::GoogleCode:
    case ContactSource::GoogleSignIn:
        break;
    }
    // Both ways read the same account's contacts.
    return {QStringLiteral("google:contacts"), QStringLiteral("Google の連絡先"),
            OriginOf(request)};
}

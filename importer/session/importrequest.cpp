/*
 * Copies field by field between the remembered choice and a request.
 */
#include "importer/session/importrequest.h"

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

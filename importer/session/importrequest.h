#pragma once

#include "importer/export/listformat.h"
#include "importer/export/outputfile.h"
#include "importer/session/sourcechoice.h"

#include <QString>

// What the window hands over for one import or one search for address books, as plain values.
struct ImportRequest {
    ContactSource source = ContactSource::VCardFile;
    QString code;      // the provider's feed: the code pasted from the consent page
    QString vcardFile; // a vCard file
    QString server;    // a CardDAV account, as typed
    QString user;
    QString password;
    QString book; // the chosen address book's address; empty: the books are looked for
    QString bookName;
    ListFormat format = ListFormat::AddressBook;
    // The address book becomes this import alone, as before sources were kept apart.
    bool replaceAll = false;
};

// Which source the request reads, for the address book to keep its lines apart: the vCard
// file by its absolute path, the CardDAV book by its address, the Google account.
BookSource SourceOf(const ImportRequest& request);

// The remembered choice as a command would carry it (code and format are not remembered).
ImportRequest RequestOf(const SourceChoice& choice);
// The request's source and details into the choice to remember; the sign-in stays as it is.
void KeepChoice(const ImportRequest& request, SourceChoice* choice);

// How a command of the session ended without a failure, with what the user is told.
struct ImportOutcome {
    enum class Kind {
        Written,    // the output file holds the new contacts: the import is done
        BooksFound, // the address books are listed for the user to choose one
        Stopped,    // the user cancelled
    };
    Kind kind = Kind::Stopped;
    QString text;
};

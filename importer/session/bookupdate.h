#pragma once

#include "importer/sources/importersettings.h"

#include <QString>

// PhonebookPull --update: every source remembered for the address book is read again (the
// window's last choice of each, its secrets from the protected store) and merged in as its
// import would, the file written once, and only when it changed. When any source cannot be
// read, nothing is written. A source only the window can read (a pasted code) keeps its lines.
struct BookUpdate {
    bool ok = false; // also false when the book was written but the next run cannot sign in
    QString line;    // the one line that says what was done, or what failed and that nothing was
};

BookUpdate UpdateBook(const QString& bookPath, const ImporterSettings& settings);

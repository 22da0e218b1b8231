#pragma once

#include "testkit/davserver.h"

// Debian's Radicale: one htpasswd user, rights owner_only; the books under /<user>/.
class RadicaleServer : public DavServer {
public:
    static QString Binary(); // empty when Radicale is not installed

    // False (and why, with Radicale's log) when it does not answer within a few seconds.
    bool Start(const QString& user, const QString& password, QString* error);

    // Writes the cards straight into the storage of a book made with CreateAddressBook, for
    // benchmarks that need thousands (a PUT each would take minutes: Radicale syncs each one).
    bool SeedCards(const QString& book, const QMap<QString, QByteArray>& cards, QString* error);
};

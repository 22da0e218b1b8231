#pragma once

#include "testkit/davserver.h"

// Debian's Xandikos (git-backed storage), over TLS by a launcher of the test kit's: one
// principal /user/ with its books under /user/contacts/ (its default one is "addressbook").
// Xandikos leaves logins to a proxy: any user and password are taken.
class XandikosServer : public DavServer {
public:
    static QString Binary(); // empty when Xandikos is not installed

    bool Start(const QString& user, const QString& password, QString* error);
};

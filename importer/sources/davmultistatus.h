#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The WebDAV multistatus replies of a CardDAV server (RFC 4918 13, RFC 6352), read for what
// PhonebookPull asks: principals, home sets, address books and their cards.

// One <response> of a multistatus, with the properties of its 200 propstats only.
struct DavResponse {
    QString href;
    int status = 0; // the response's own status, when it has one (507: the result was cut short)
    QStringList principals;
    QStringList homes;
    bool addressBook = false;
    QString displayName;
    bool hasAddressData = false;
    QString addressData;
};

// The responses of a multistatus body, and the sync-token it carries (RFC 6578) when asked;
// false (and why, for the user) when it is none.
bool ReadMultistatus(const QByteArray& body, QList<DavResponse>* responses, QString* error,
                     QString* syncToken = nullptr);

#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVarLengthArray>
#include <utility>

// A SIP message as it arrives: its start line and its headers. Header lines folded onto the
// next line are joined; header names are compared in any letter case and compact forms ("f",
// "t", "i", "v", ...) stand for their full names. The body is not read. The headers are read
// in place in the datagram's text, which the message shares: a value is copied out only when
// asked for.
struct SipMessage {
    bool isRequest = false;
    bool isResponse = false;
    QString method;     // of a request, as written (methods are case-sensitive)
    QString requestUri; // of a request
    int status = 0;     // of a response: 100 to 699

    // The first value of the header (any case, any compact form of the name); empty when none.
    QString Header(const QString& name) const;
    QStringList Headers(const QString& name) const;
    bool Has(const QString& name) const;
    // The CSeq number and method; 0 and empty when there is none.
    qint64 CSeqNumber() const;
    QString CSeqMethod() const;

private:
    friend SipMessage ParseSipMessage(const QString& text);
    struct Field {
        QStringView name;  // the full name as known (a name of its own: as written)
        QStringView value; // trimmed
    };
    // The first field of the name, or null.
    const Field* Find(const QString& name) const;

    QString text_;       // the datagram: what the fields read
    QStringList joined_; // values joined from folded lines, read by their fields
    QVarLengthArray<Field, 24> fields_;
};

// Reads a datagram; neither a request nor a response when the start line is neither.
SipMessage ParseSipMessage(const QString& text);

// The full name a header is known by ("f" and "FROM" give "From").
QString CanonicalHeaderName(QStringView name);

// The parts of a From or To value: the display name (unquoted) and the URI (without its angle
// brackets and without the header's parameters).
struct NameAddr {
    QString displayName;
    QString uri;
};
NameAddr ParseNameAddr(const QString& value);

// Digits, "+", "*" and "#" only, at least one: the way a router writes a telephone number.
bool IsTelephoneNumber(const QString& text);

// The number a From or To value shows: its display name when that is a telephone number or
// "Anonymous"; otherwise the user part of its sip:, sips: or tel: URI ("Anonymous" for an
// anonymous@ URI); without a URI, the display name.
QString PartyNumber(const QString& value);

#pragma once

#include <QString>

// Who logs in where: handed to the client at each log-in, never read from settings or windows.
struct SipAccount {
    QString server;       // the router: an IPv4 address or a host name
    QString extension;    // the extension number (From, To, Contact)
    QString userId;       // digest user name
    QString password;     // digest password
    QString localAddress; // this machine's address, announced in Via, Call-ID and Contact
    QString agent;        // User-Agent

    bool operator==(const SipAccount&) const = default;
};

// Where the duplicate memory of call offers is kept between runs (the settings, so that a
// restart still knows the offers the router is repeating; or memory alone): one text.
class OfferMemory {
public:
    virtual ~OfferMemory() = default;
    virtual QString Load() const = 0;
    virtual void Save(const QString& text) = 0;
};

class InMemoryOfferMemory : public OfferMemory {
public:
    QString Load() const override { return text_; }
    void Save(const QString& text) override { text_ = text; }

private:
    QString text_;
};

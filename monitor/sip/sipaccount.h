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

// The duplicate memory: the text of the last call offer handled, so that the router's
// repetitions of an unanswered offer make one call event. Its owner decides where it lives
// (the settings, so that a restart remembers it; or memory alone).
class OfferMemory {
public:
    virtual ~OfferMemory() = default;
    virtual QString LastOffer() const = 0;
    virtual void RememberOffer(const QString& offer) = 0;
};

class InMemoryOfferMemory : public OfferMemory {
public:
    QString LastOffer() const override { return last_; }
    void RememberOffer(const QString& offer) override { last_ = offer; }

private:
    QString last_;
};

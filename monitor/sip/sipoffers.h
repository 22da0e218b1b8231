#pragma once

#include "monitor/sip/recentoffers.h"

#include <QObject>
#include <QString>

class OfferMemory;
struct SipMessage;

// The router's call offers: each new INVITE is one call event, its repetitions none (also
// when two calls ring at once and their repetitions interleave, and across a restart). Every
// other request is left alone, never answered.
class SipOffers : public QObject {
    Q_OBJECT
public:
    explicit SipOffers(OfferMemory& memory, QObject* parent = nullptr);

    // A request from the router.
    void HandleRequest(const SipMessage& request, const QString& text);

signals:
    // A new call offer: the caller's and the called number, as the offer names them.
    void callOffered(const QString& getNo, const QString& myNo);

private:
    void HandleCallOffer(const SipMessage& offer, const QString& text);

    RecentOffers offers_;
};

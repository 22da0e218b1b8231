#include "monitor/sip/sipoffers.h"

#include "monitor/sip/sipmessage.h"

SipOffers::SipOffers(OfferMemory& memory, QObject* parent) : QObject(parent), offers_(memory) {}

void SipOffers::HandleRequest(const SipMessage& request, const QString& text) {
    // Only an INVITE offers a call.
    if (request.method == QLatin1String("INVITE"))
        HandleCallOffer(request, text);
}

void SipOffers::HandleCallOffer(const SipMessage& offer, const QString& text) {
    // The router repeats an unanswered offer: one offer, one call event.
    if (offers_.SeenBefore(RecentOffers::Key(offer, text)))
        return;
    if (offer.Has(QStringLiteral("From")))
        emit callOffered(PartyNumber(offer.Header(QStringLiteral("From"))),
                         PartyNumber(offer.Header(QStringLiteral("To"))));
    offers_.Persist(); // after the call was handled (the connections are direct)
}

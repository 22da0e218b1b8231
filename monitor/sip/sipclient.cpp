#include "monitor/sip/sipclient.h"

SipClient::SipClient(OfferMemory& memory, QObject* parent)
    : QObject(parent), registration_(transport_), probe_(transport_, registration_),
      bindings_(transport_, registration_), offers_(memory) {
    // Requests are call offers (or nothing); a response answers the probe, the question for the
    // bindings or the registration.
    connect(&transport_, &SipTransport::requestReceived, &offers_, &SipOffers::HandleRequest);
    connect(&transport_, &SipTransport::responseReceived, this, [this](const SipMessage& reply) {
        if (!probe_.Take(reply) && !bindings_.Take(reply))
            registration_.HandleResponse(reply);
    });
}

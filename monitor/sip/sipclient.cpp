#include "monitor/sip/sipclient.h"

SipClient::SipClient(OfferMemory& memory, QObject* parent)
    : QObject(parent), registration_(transport_), offers_(memory) {
    // Requests are call offers (or nothing), responses the registration's.
    connect(&transport_, &SipTransport::requestReceived, &offers_, &SipOffers::HandleRequest);
    connect(&transport_, &SipTransport::responseReceived, &registration_,
            &SipRegistration::HandleResponse);
}

#pragma once

#include "monitor/sip/bindingquery.h"
#include "monitor/sip/sipoffers.h"
#include "monitor/sip/sipprobe.h"
#include "monitor/sip/sipregistration.h"
#include "monitor/sip/siptransport.h"

#include <QObject>

// The extension client: the registration, the router probe, the registrar's bindings and the call
// offers over one transport. It never answers a request; it is handed the account at each log-in
// and reports everything by its parts' signals; it knows nothing of settings or windows.
class SipClient : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kListenPort = kSipListenPort;
    static constexpr quint16 kRouterPort = SipTransport::kRouterPort;

    explicit SipClient(OfferMemory& memory, QObject* parent = nullptr);

    SipTransport& Transport() { return transport_; }
    const SipTransport& Transport() const { return transport_; }
    SipRegistration& Registration() { return registration_; }
    const SipRegistration& Registration() const { return registration_; }
    SipProbe& Probe() { return probe_; }
    const SipProbe& Probe() const { return probe_; }
    BindingQuery& Bindings() { return bindings_; }
    const SipOffers& Offers() const { return offers_; }

private:
    SipTransport transport_;
    SipRegistration registration_;
    SipProbe probe_;
    BindingQuery bindings_;
    SipOffers offers_;
};

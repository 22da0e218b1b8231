#pragma once

#include "monitor/calls/callsource.h"

class SipOffers;

// The router's call offers as calls: the caller from the INVITE's From header, the called
// number from its To header.
class SipSource : public CallSource {
    Q_OBJECT
public:
    static constexpr char kSource[] = "sip";

    explicit SipSource(const SipOffers& offers, QObject* parent = nullptr);
};

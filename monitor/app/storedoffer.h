#pragma once

#include "monitor/sip/sipaccount.h"

// The duplicate memory kept in the settings (value "Zenkai"), so that a restart does not take
// the router's repetition of the last offer for a new call.
class StoredOfferMemory : public OfferMemory {
public:
    QString LastOffer() const override;
    void RememberOffer(const QString& offer) override;
};

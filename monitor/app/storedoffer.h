#pragma once

#include "monitor/sip/sipaccount.h"

// The duplicate memory of call offers kept in the settings (value "Zenkai"), so that a restart
// does not take the router's repetitions of a recent offer for a new call.
class StoredOfferMemory : public OfferMemory {
public:
    QString Load() const override;
    void Save(const QString& text) override;
};

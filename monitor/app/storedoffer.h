#pragma once

#include "monitor/sip/sipaccount.h"

#include <functional>

// The duplicate memory of call offers kept in the settings (value "Zenkai"), so that a restart
// does not take the router's repetitions of a recent offer for a new call. Read once at start
// (ReadStored); a change is kept in memory and handed to saved, which stores it off the call
// path.
class StoredOfferMemory : public OfferMemory {
public:
    void ReadStored();
    QString Load() const override { return text_; }
    void Save(const QString& text) override;
    const QString& Text() const { return text_; }

    std::function<void()> saved;

private:
    QString text_;
};

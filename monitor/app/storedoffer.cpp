/*
 * Load answers from text_, which ReadStored fills and Save replaces before it calls saved.
 */
#include "monitor/app/storedoffer.h"

#include "monitor/store/regstore.h"

void StoredOfferMemory::ReadStored() {
    text_ = RegReadString(QStringLiteral("Zenkai"), QString());
}

void StoredOfferMemory::Save(const QString& text) {
    text_ = text;
    if (saved)
        saved();
}

#include "monitor/app/storedoffer.h"

#include "monitor/store/regstore.h"

QString StoredOfferMemory::LastOffer() const {
    return RegReadString(QStringLiteral("Zenkai"), QString());
}

void StoredOfferMemory::RememberOffer(const QString& offer) {
    RegWriteString(QStringLiteral("Zenkai"), offer);
}

#include "monitor/app/storedoffer.h"

#include "monitor/store/regstore.h"

QString StoredOfferMemory::Load() const {
    return RegReadString(QStringLiteral("Zenkai"), QString());
}

void StoredOfferMemory::Save(const QString& text) {
    RegWriteString(QStringLiteral("Zenkai"), text);
}

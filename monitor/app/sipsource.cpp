#include "monitor/app/sipsource.h"

#include "monitor/sip/sipoffers.h"

SipSource::SipSource(const SipOffers& offers, QObject* parent) : CallSource(parent) {
    // Direct: the offer is remembered as handled only once its call was.
    connect(&offers, &SipOffers::callOffered, this,
            [this](const QString& getNo, const QString& myNo) {
                emit callArrived({QLatin1String(kSource), getNo, myNo});
            });
}

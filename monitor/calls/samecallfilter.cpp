#include "monitor/calls/samecallfilter.h"

#include <cstdlib>

bool SameCallFilter::IsRepeat(const CallEvent& call, qint64 atMs) {
    const bool viaBroker = !call.origin.isEmpty();
    const QString road = call.source + u'/' + call.origin;
    for (const Seen& seen : std::as_const(seen_))
        if ((viaBroker || seen.viaBroker) && seen.road != road && seen.getNo == call.getNo &&
            seen.myNo == call.myNo && std::llabs(atMs - seen.atMs) < kWindowMs)
            return true;
    // Missed calls come with the times they rang, out of order: the window is measured both
    // ways, and the newest calls are kept whatever their times.
    seen_.append({call.getNo, call.myNo, road, viaBroker, atMs});
    while (seen_.size() > kMaxRemembered)
        seen_.removeFirst();
    return false;
}

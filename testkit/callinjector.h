#pragma once

#include "monitor/calls/callsource.h"

// A source of calls of a test's (or a benchmark's) own, registered beside the program's: each
// Ring is one call, handled as any source's call is.
class CallInjector : public CallSource {
    Q_OBJECT
public:
    using CallSource::CallSource;

    void Ring(const QString& getNo, const QString& myNo = QString()) {
        emit callArrived({QStringLiteral("test"), getNo, myNo});
    }
};

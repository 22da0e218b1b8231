#pragma once

#include "monitor/calls/callevent.h"

#include <QObject>

// Where calls come from (the router's SIP offers, its syslog lines, another RingWatch's relay,
// ...): each hands its calls on by one signal. The call handling takes them all alike.
class CallSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void callArrived(const CallEvent& call);
};

// Where a handled call goes on to (another RingWatch, ...): told of every call once its
// handling is over, in the order of the calls.
class CallSink {
public:
    virtual ~CallSink() = default;
    virtual void CallHandled(const CallEvent& call) = 0;
};

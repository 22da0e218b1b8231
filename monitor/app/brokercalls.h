#pragma once

#include "monitor/broker/callmessage.h"
#include "monitor/calls/callevent.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// The message a handled call becomes on the broker, under a new id.
CallMessage BrokerCallMessage(const CallEvent& call, const QString& instance);

// Calls from the broker's call topic, read as outside input is read: a message that is not a
// call is dropped, a number is a telephone number or nothing, and each kind of fault is said
// once on standard error (a flood of one kind is one line). A message of this RingWatch's own,
// or one read before (QoS 1 may deliver it twice), is no call.
class BrokerCallReader {
public:
    static constexpr qsizetype kMaxIdsRemembered = 1024;

    explicit BrokerCallReader(QString instance) : instance_(std::move(instance)) {}

    // Older than this when it comes: a call that rang while this screen was away.
    int missedAfterMs = 60000;

    std::optional<CallEvent> Read(const QByteArray& payload, const QDateTime& now);
    // A message too large to be read at all.
    void TooLarge(qsizetype size);
    // Messages that came while too many were waiting.
    void Flooded(qint64 count);

private:
    // The number cleaned of control characters; nothing when it is no telephone number.
    std::optional<QString> Number(const QString& text);
    void SayOnce(int kind, const QString& line);
    bool SeenBefore(const QString& id);

    const QString instance_;
    QSet<int> said_;
    QSet<QString> ids_;
    QList<QString> idOrder_; // the oldest first
};

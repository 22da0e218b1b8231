#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// A call as it travels over the broker (the call topic and the last call's): UTF-8 JSON
// {"id","time","number","name","to","withheld","source","instance"}.
struct CallMessage {
    QString id;     // one per call and publisher, so that a message delivered twice is one
    QDateTime time; // when the publisher handled it; ISO 8601 with the offset on the wire
    QString number; // the caller's number; empty when withheld
    QString name;   // the publisher's name for it; empty when unknown
    QString to;     // the called number; may be empty
    bool withheld = false;
    QString source;   // where the publisher had it from ("sip", "syslog", "relay")
    QString instance; // the publishing RingWatch

    bool operator==(const CallMessage&) const = default;
};

// A message larger than this is not read at all.
inline constexpr qsizetype kMaxCallMessageBytes = 4096;

QByteArray CallMessageJson(const CallMessage& message);

// Why a message on the call topic is not taken: one kind each, so that a flood of one kind
// is said once.
enum class CallMessageProblem {
    None,
    TooLarge,   // over kMaxCallMessageBytes
    NotJson,    // not a JSON object
    WrongTypes, // a field of another type, a missing id, instance or time, a field too long
    BadTime,    // a time that is not ISO 8601 with an offset
};
const char* CallMessageProblemText(CallMessageProblem problem);

// Reads a message; the fields are as sent (cleaning the numbers is the reader's job).
CallMessageProblem ReadCallMessage(const QByteArray& payload, CallMessage* message);

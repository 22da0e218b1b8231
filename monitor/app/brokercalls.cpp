#include "monitor/app/brokercalls.h"

#include "common/logging.h"
#include "monitor/calls/calllines.h"
#include "monitor/calls/incomingcall.h"

#include <QRegularExpression>
#include <QUuid>

namespace {

// The kinds said once, beside the message's own problems (a message too large to be read at
// all is one kind with one too large to be read as a call).
enum Kind { kTooLarge = int(CallMessageProblem::TooLarge), kFlooded = 100, kCleaned, kNotANumber };

// The publisher's name as it goes into lines and logs: a client id's letters only.
QString InstanceName(const QString& instance) {
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_.@-]"));
    return QString(instance).replace(other, QStringLiteral("?")).left(64);
}

} // namespace

CallMessage BrokerCallMessage(const CallEvent& call, const QString& instance) {
    const bool withheld = call.getNo == kWithheldNumber;
    return {QUuid::createUuid().toString(QUuid::WithoutBraces),
            call.time,
            withheld ? QString() : call.getNo,
            call.name,
            call.myNo,
            withheld,
            call.source,
            instance};
}

std::optional<CallEvent> BrokerCallReader::Read(const QByteArray& payload, const QDateTime& now) {
    CallMessage message;
    const CallMessageProblem problem = ReadCallMessage(payload, &message);
    if (problem != CallMessageProblem::None) {
        SayOnce(int(problem), QStringLiteral("a message on the call topic is dropped: %1")
                                  .arg(QLatin1String(CallMessageProblemText(problem))));
        return std::nullopt;
    }
    if (message.instance == instance_ || SeenBefore(message.id))
        return std::nullopt;
    const std::optional<QString> number = Number(message.number);
    const std::optional<QString> to = Number(message.to);
    if (!number || !to)
        return std::nullopt;
    CallEvent call;
    call.source = QStringLiteral("mqtt");
    call.getNo = message.withheld ? kWithheldNumber : *number;
    call.myNo = *to;
    call.origin = InstanceName(message.instance);
    call.missed = message.time.msecsTo(now) > missedAfterMs;
    // When it rang, as this screen's clock reads it: a call that the broker brought late is
    // still the call the relay brought at once.
    call.time = message.time.toLocalTime();
    return call;
}

std::optional<QString> BrokerCallReader::Number(const QString& text) {
    const QString clean = CallNumberText(text);
    if (clean != text)
        SayOnce(kCleaned, QStringLiteral("characters that are not printable ASCII (control, "
                                         "direction, invisible) were removed from a number on "
                                         "the call topic"));
    // Digits with the marks a dialled number may have; a leading "-" (an option to a program)
    // or any other text is no number.
    static const QRegularExpression telephone(QStringLiteral("^\\+?[0-9*#]{0,32}$"));
    if (telephone.match(clean).hasMatch())
        return clean;
    SayOnce(kNotANumber, QStringLiteral("a message on the call topic is dropped: a number that "
                                        "is not a telephone number"));
    return std::nullopt;
}

void BrokerCallReader::TooLarge(qsizetype size) {
    SayOnce(kTooLarge, QStringLiteral("a message on the call topic is dropped: larger than 4 KiB "
                                      "(%1 bytes)")
                           .arg(size));
}

void BrokerCallReader::Flooded(qint64 count) {
    SayOnce(kFlooded, QStringLiteral("messages on the call topic come faster than calls are "
                                     "handled: %1 dropped (said once; more are not said)")
                          .arg(count));
}

void BrokerCallReader::SayOnce(int kind, const QString& line) {
    if (said_.contains(kind))
        return;
    said_.insert(kind);
    qCWarning(lcCall).noquote() << line;
}

bool BrokerCallReader::SeenBefore(const QString& id) {
    if (ids_.contains(id))
        return true;
    ids_.insert(id);
    idOrder_.append(id);
    if (idOrder_.size() > kMaxIdsRemembered)
        ids_.remove(idOrder_.takeFirst());
    return false;
}

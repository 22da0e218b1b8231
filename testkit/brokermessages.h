/*
 * Builds the JSON text of one call, with defaults so that a test sets just the fields it is about.
 */
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace sample {

// A call on the broker's call topic as another publisher sends it, typed here by hand.
struct BrokerCall {
    QString number = QStringLiteral("0312345678");
    QString to = QStringLiteral("0501234567");
    QString instance = QStringLiteral("ringwatch-pi");
    QString id = QStringLiteral("1b0e5c1e-0000-4000-8000-000000000001");
    QDateTime time = QDateTime::currentDateTime();
    bool withheld = false;
    QString name{};

    QByteArray Json() const {
        // With a fixed offset, ISODate writes it out, as in "+09:00"; a plain local time would be
        // printed without one.
        const QDateTime at = time.toOffsetFromUtc(time.offsetFromUtc());
        // The seven values go in with one arg call, so a "%1" inside a name stays as it is.
        return QStringLiteral("{\"id\":\"%1\",\"time\":\"%2\",\"number\":\"%3\",\"name\":\"%4\","
                              "\"to\":\"%5\",\"withheld\":%6,\"source\":\"sip\","
                              "\"instance\":\"%7\"}")
            .arg(id, at.toString(Qt::ISODate), number, name, to,
                 withheld ? QStringLiteral("true") : QStringLiteral("false"), instance)
            .toUtf8();
    }
};

} // namespace sample

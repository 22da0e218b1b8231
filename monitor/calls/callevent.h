#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

// One incoming call on its way through the program. A source fills in where it came from and
// the two numbers; the handling adds the rest, which is all a view needs to show it.
struct CallEvent {
    QString source{}; // where it came from ("sip", "syslog", "relay", ...)
    QString getNo{};  // the caller's number; "Anonymous" when withheld
    QString myNo{};   // the called number; may be empty
    // The RingWatch that handed the call on over the broker; empty when this program had it
    // from the router or the LAN itself.
    QString origin{};
    // A call that rang while this screen was away (the broker kept it): logged with its own
    // time, no action taken.
    bool missed = false;

    QString name{};       // from the address book; empty when unknown
    QString title{};      // the balloon's title and the call file's first line
    QString text{};       // the balloon's text (number, time, "着信アリ！")
    // When it rang, where a source knows it (the broker); once handled, when it was handled
    // (a missed call keeps when it rang).
    QDateTime time{};
    bool handled = false; // every step done; a step that failed ended the handling there
};
Q_DECLARE_METATYPE(CallEvent)

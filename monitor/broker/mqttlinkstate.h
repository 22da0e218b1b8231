#pragma once

#include <QMetaType>
#include <QString>

// Where the connection to an MQTT broker stands, as a value.
struct MqttLinkState {
    enum class Phase {
        Off,        // not started, or stopped
        Connecting, // the first attempt is on its way
        Connected,
        Retrying, // the last attempt failed or the connection was lost; another comes
    };
    enum class Problem {
        None,
        Unreachable, // no connection (no such host, refused, no route)
        Refused,     // the broker turned the log-in down (user, password, not authorised)
        Untrusted,   // the broker's certificate is not trusted, or names another host
        TimedOut,    // no answer in time
        Lost,        // the connection went away
        Setup,       // the client could not be set up (a CA file that cannot be read, ...)
    };
    Phase phase = Phase::Off;
    Problem problem = Problem::None;
    QString detail{};  // the library's or the system's words
    int nextTryMs = 0; // Retrying: the next attempt comes in this many milliseconds

    // The same state as the user is told it: the phase and the problem.
    bool SameAs(const MqttLinkState& other) const {
        return phase == other.phase && problem == other.problem;
    }
};
Q_DECLARE_METATYPE(MqttLinkState)

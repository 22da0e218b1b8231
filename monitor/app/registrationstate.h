#pragma once

#include "monitor/sip/sipregistration.h"

#include <QMetaType>
#include <QString>

// Where the registration with the router stands, as a value: what it is doing, with which
// router and extension, and why when it is not logged in.
struct RegistrationState {
    SipRegistration::Phase phase = SipRegistration::Phase::Idle;
    QString router;           // the stored router address
    QString extension;        // of the account of the last log-in
    int secondsToNextTry = 0; // the next attempt comes in this many seconds; 0: it is being made
    int refusalCode = 0;      // refused: the router's status

    bool operator==(const RegistrationState&) const = default;
};
Q_DECLARE_METATYPE(RegistrationState)

// The state as the user reads it ("接続中 192.168.1.1 内線3", "未接続", ...): the status bar
// and the first line of the tray's tooltip.
QString RegistrationStateText(const RegistrationState& state);

// The line standard error gets when the registration comes to this state; empty for states
// that the SIP client's own lines say already.
QString RegistrationStateLine(const RegistrationState& state);

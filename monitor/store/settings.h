#pragma once

#include "monitor/store/brokersettings.h"
#include "monitor/store/regstore.h"

#include <QString>
#include <QStringList>
#include <array>

// Sibling applications of the same maker; one beside RingWatch (in the working directory)
// changes several defaults so that RingWatch serves it out of the box.
inline constexpr std::array<const char*, 2> SiblingApps = {"bell-pad.accde", "Ombra.exe"};

// Placeholders for the e-mail settings until the user enters real ones.
inline constexpr const char* kDefaultSmtpEmail = "ringwatch@example.com";
inline constexpr const char* kDefaultSmtpServer = "smtp.example.com";
inline constexpr const char* kDefaultSmtpPasswd = "changeme";

// The whole configuration of RingWatch while it runs. Loaded once (DataModuleCreate); the
// fields are the truth afterwards and RegSave writes all of them at once.
class TDM {
public:
    qint32 rRegExeNo = -1; // row of SiblingApps found at start; -1 when none
    bool rDEBUG = false;
    bool rLOGMODE = false;
    QString rDOMAIN, rNAISEM, rUSERID, rPASSWD;
    bool rAUTOCNNECT = false, rSTARTUP = false, rHISFILE = false;
    qint32 rCallCNT = 0, rEVENTMODE = 0;
    QString rSAVEFILE, rRUNPROGRAM, rEMAIL, rSMTPSV, rSMTPPORT;
    bool rSMTPAUTH = false;
    QString rSMTPACCOUNT, rSMTPPASSWD, rSMTPMESS;
    QString rADAPTER_MAC;
    BrokerSettings rMQTT; // [MQTT]: calls to and from other screens

    // Loads every setting; a missing AdapterMac is created with the given default (the MAC of
    // the first local address, which the caller knows).
    void DataModuleCreate(const QString& defaultAdapterMac = QString());
    // Writes every setting; false when any value could not be written.
    bool RegSave();
    // Deletes the whole store; the fields keep their values.
    bool RegClear();
    // "/D" "-D" set debug mode, "/L" "-L" log mode, in any case; others are ignored.
    // args are the program's arguments without the program name.
    void ApplyCommandLine(const QStringList& args);

    // Counts one call-file write and gives the new count. Only the fields change: the running
    // program stores CallValues soon after, off the call path.
    qint32 IncCallCNT();
    // What a counted call changes in the store: the count, and the action chosen meanwhile
    // (stored by any save that follows the choice).
    QList<RegValue> CallValues() const;

    static QString DefaultSmtpMessage();
};

// What is wrong with a router address as typed into the settings window, in Japanese; empty
// when it is a dotted IPv4 address or a host name.
QString RouterAddressProblem(const QString& address);

#pragma once

#include "testkit/kamailio.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

// The router of the soak: Kamailio as its registrar on this namespace's bridge (registrations of
// a few seconds, each one logged and timed as it is made), its echo, and the outages a month
// brings: a reboot (nothing answers for a while, the registrations are gone) and a restart of
// its SIP service alone (its echo answers throughout). Each outage is kept with its times.
class SoakRouter : public QObject {
    Q_OBJECT
public:
    static constexpr int kGrantedSec = 4; // a renewal every 2 s stands in for the 30-minute one

    struct Outage {
        qint64 fromMs = 0, toMs = -1; // -1: not over yet
        bool sipOnly = false;
    };
    struct Registration {
        qint64 atMs = 0;
        QString contact; // as the registrar stored it
    };

    SoakRouter(QString address, QString realm, QString password);
    ~SoakRouter() override;
    // False (and why) when the registrar does not come up.
    bool Start(QString* why);
    // Reboots it: down for downMs (no echo, no SIP), then up with no registrations.
    void Reboot(int downMs);
    // Restarts its SIP service: down for downMs, its echo answering throughout.
    void RestartSip(int downMs);
    bool Up() const { return up_; }
    // Reads what the registrar said: the registrations made since.
    void Poll();

    const QList<Outage>& Outages() const { return outages_; }
    const QList<Registration>& Registrations() const { return registrations_; }
    // The address of the newest registration of a contact that holds `user`, empty when none.
    QString ContactAddress(const QString& user) const;
    QString Problem() const { return problem_; }

signals:
    void upChanged(bool up);

private:
    void Down(int downMs, bool sipOnly);
    bool StartRegistrar();
    static bool SetEcho(bool answered);

    QString address_, realm_, password_;
    std::unique_ptr<KamailioRegistrar> registrar_;
    qsizetype read_ = 0;
    bool up_ = false;
    QList<Outage> outages_;
    QList<Registration> registrations_;
    QString problem_;
};

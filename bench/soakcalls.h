#pragma once

#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QString>
#include <QTimer>
#include <QUdpSocket>
#include <functional>

// The calls of the soak, each with a number of its own so that its handling can be counted:
// offers by SIP to the registered box's registered contact (repeated as the router repeats an
// unanswered INVITE, some cancelled, some ringing at once with another), syslog lines from the
// router to both screens, and relay datagrams of another RingWatch to the desk. SIP and syslog
// calls come only while the router is up; none at all in a quiet stretch.
class SoakCalls : public QObject {
    Q_OBJECT
public:
    enum class Kind { Sip, Syslog, Relay };
    struct Call {
        QString number;
        Kind kind;
        qint64 atMs = 0;
        QString to;         // SIP: the address the offer went to
        bool stale = false; // SIP: the box had another address by then (not registered from it yet)
    };

    // boxContact: where the router offers the box's calls now (its registered contact), empty
    // when it is not registered; boxAddress: the address the box has now.
    SoakCalls(double callsPerSecond, quint32 seed, const QString& routerAddress,
              QString deskAddress, std::function<QString()> boxContact,
              std::function<QString()> boxAddress);

    void Start();
    void Stop();
    void SetRouterUp(bool up) { routerUp_ = up; }
    void SetQuiet(bool quiet) { quiet_ = quiet; }

    const QList<Call>& Sent() const { return sent_; }
    // SIP calls the router could not offer: the box was not registered.
    int NotOffered() const { return notOffered_; }

private:
    struct Later {
        qint64 atMs;
        QString to;
        QByteArray datagram;
    };
    void Tick();
    void Offer();
    QString Number(char prefix);

    double rate_;
    QRandomGenerator random_;
    QString desk_;
    std::function<QString()> boxContact_, boxAddress_;
    QUdpSocket socket_; // on the router's address
    QHostAddress broadcast_;
    QTimer timer_;
    QList<Call> sent_;
    QList<Later> later_; // repetitions and cancels on their way
    int serial_ = 0, notOffered_ = 0;
    bool routerUp_ = true, quiet_ = false;
    double owed_ = 0; // calls due and not yet made
    qint64 lastTickMs_ = 0;
};

/*
 * Runs one RingWatch process in a given role and reads what it did from two traces: the call files
 * it renames into place and the lines it prints. The settings are written before a start, Start
 * waits for the lines that show the role is ready, and Stop keeps the output so that it can still
 * be counted afterwards. A call is offered to the publisher's port without waiting for an answer.
 */
#include "bench/mqttscreens.h"

#include "testkit/sipmessages.h"
#include "testkit/udppeer.h"
#include "testkit/wait.h"

#include <QRegularExpression>

MqttScreen::MqttScreen(Role role, quint16 brokerPort)
    : role_(role), publish_(role == Role::Publisher) {
    ringwatch_.SetSetting("Domain", "127.0.0.1");
    ringwatch_.SetSetting("Naisen", "3");
    ringwatch_.SetSetting("UserId", "0003");
    ringwatch_.SetSetting("Password", kPassword);
    ringwatch_.SetSetting("AutoConnect", role == Role::Publisher ? 1 : 0);
    ringwatch_.SetSetting("HistoryFile", 1);
    ringwatch_.SetSetting("EventMode", 0);
    ringwatch_.SetSetting("MQTT/Broker", "127.0.0.1");
    ringwatch_.SetSetting("MQTT/Port", brokerPort);
    ringwatch_.SetSetting("MQTT/Site", kSite);
    ringwatch_.SetSetting("MQTT/Publish", role == Role::Publisher ? 1 : 0);
    ringwatch_.SetSetting("MQTT/Listen", role == Role::BrokerListener ? 1 : 0);
}

void MqttScreen::SetPublish(bool publish) {
    publish_ = publish;
    ringwatch_.SetSetting("MQTT/Publish", publish ? 1 : 0);
}

bool MqttScreen::Start(int timeoutMs, QString* why) {
    const qsizetype from = said_.size(); // a restart is judged by its own lines
    if (!ringwatch_.Start({"--headless"})) {
        *why = QStringLiteral("RingWatch did not start");
        return false;
    }
    const auto ready = [&] {
        const QString said = output().mid(from);
        switch (role_) {
        case Role::Publisher:
            // With publishing off the log-in line alone is enough; the broker line is waited for
            // only while publish_ is set.
            return said.contains("logged in to 127.0.0.1") &&
                   (!publish_ || said.contains("MQTT: connected to"));
        case Role::BrokerListener:
            return said.contains("MQTT: connected to");
        case Role::RelayListener:
            return said.contains("running without windows");
        }
        return false;
    };
    if (WaitUntil(ready, timeoutMs))
        return true;
    *why = QStringLiteral("RingWatch was not ready in time:\n") + output().mid(from);
    return false;
}

void MqttScreen::Stop() {
    // Taken before the process stops: once it no longer runs, output() gives back said_, and the
    // text of this run would be missing from it.
    said_ = output();
    ringwatch_.Stop();
}

QString MqttScreen::output() {
    return Running() ? ringwatch_.output() : said_;
}

// Callers take Renames() before they offer a call and pass it as from, so that older call files
// are passed over. 0 means no such file yet.
qint64 MqttScreen::RenamedWith(const QString& number, int from) const {
    const std::vector<RenameWatch::Event> events = callFile_.events();
    for (size_t i = size_t(std::max(from, 0)); i < events.size(); ++i)
        if (events[i].text.startsWith(number + QStringLiteral("\r\n")))
            return events[i].at;
    return 0;
}

QMap<QString, int> MqttScreen::HandledCalls() {
    // The lookbehind leaves out lines with "missed call from", which would otherwise count as
    // handled.
    static const QRegularExpression line(QStringLiteral("(?<!missed )call from (\\d+) to "));
    QMap<QString, int> calls;
    for (auto it = line.globalMatch(output()); it.hasNext();)
        ++calls[it.next().captured(1)];
    return calls;
}

// The key is the source of the copy that was dropped, so a count under mqtt means that another
// copy of the call came first.
QMap<QString, int> MqttScreen::RepeatsDropped() {
    static const QRegularExpression line(
        QStringLiteral("call from \\d+ by (\\w+) was handled a moment ago"));
    QMap<QString, int> dropped;
    for (auto it = line.globalMatch(output()); it.hasNext();)
        ++dropped[it.next().captured(1)];
    return dropped;
}

void OfferCall(UdpPeer& router, const QString& number, const QByteArray& callId) {
    const QString id = QString::fromLatin1(callId);
    // The id 0910000000@bench gives the branch z9hG4bK0910000000: the prefix SIP asks of a branch,
    // then the caller's number, which keeps calls from different numbers separate transactions.
    router.sendTo(MqttScreen::kSipPort,
                  sample::RouterInvite("\"" + number + "\" <sip:" + number + "@127.0.0.1>",
                                       QStringLiteral("<sip:3@127.0.0.1>"),
                                       "z9hG4bK" + id.section(u'@', 0, 0), id)
                      .toUtf8());
}

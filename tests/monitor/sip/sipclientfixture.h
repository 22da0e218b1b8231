#pragma once

#include "monitor/sip/sipclient.h"
#include "testkit/sipmessages.h"
#include "testkit/udppeer.h"
#include "testkit/wait.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// An offer as the router sends it to the extension.
inline QString Invite(const QString& from, const QString& to, const QString& branch = "b1") {
    return sample::RouterInvite(from, to, branch);
}

// The client with its memory in memory, on loopback, and what it reported by its signals.
class SipClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        client = std::make_unique<SipClient>(memory);
        client->Transport().SetPorts(0, router.port());
        account = sample::Account();
        Watch(*client);
    }

    void Watch(SipClient& c) {
        SipRegistration& r = c.Registration();
        QObject::connect(&r, &SipRegistration::connectionStateChanged,
                         [this](bool connected) { shown.push_back(connected); });
        QObject::connect(&c.Offers(), &SipOffers::callOffered,
                         [this](const QString& g, const QString& m) { calls.emplace_back(g, m); });
        QObject::connect(&r, &SipRegistration::credentialsRefused,
                         [this](int status) { refused.push_back(status), ++windowShown; });
        QObject::connect(&r, &SipRegistration::logoutRefused, [this] { ++windowShown; });
        QObject::connect(&r, &SipRegistration::failed,
                         [this](const QString&, const QString& e) { errors.append(e); });
        QObject::connect(&c.Transport(), &SipTransport::traffic,
                         [this](const QString& t) { sipLog.append(t); });
        QObject::connect(&r, &SipRegistration::phaseChanged,
                         [this](SipRegistration::Phase p, int detail) {
                             phases.push_back({p, detail});
                         });
    }

    SipRegistration& Reg() { return client->Registration(); }

    // The clock shortened, as the window's timers are in tests; retries happen by themselves,
    // as the program's controller makes them happen.
    void ShortClock() {
        Reg().timing.t1Ms = 20;
        Reg().timing.t2Ms = 80;
        Reg().timing.transactionMs = 300;
        Reg().timing.firstRetryMs = 100;
        Reg().timing.longestRetryMs = 400;
        QObject::connect(&Reg(), &SipRegistration::retryDue, [this] { Reg().Retry(account); });
    }

    void Deliver(const QString& text) { client->Transport().SIP_UDPSVUDPRead(text); }
    void LogIn() { Reg().LogIn(account); }
    // The reply to the request the router socket received last, CSeq and Call-ID copied.
    void Reply(const QString& request, const QString& statusAndHeaders) {
        router.reply("SIP/2.0 " + statusAndHeaders + "CSeq: " + sample::Header(request, "CSeq") +
                     "\r\nCall-ID: " + sample::Header(request, "Call-ID") + "\r\n\r\n");
    }

    // Log-in through the router socket up to the given state (1, 2 or 5); lastRequest is the
    // request the router received last.
    void LoginTo(int state) {
        LogIn();
        lastRequest = router.receive();
        ASSERT_FALSE(lastRequest.isEmpty());
        if (state == SipRegistration::kRegisterSent)
            return;
        router.reply(sample::QopChallenge(lastRequest));
        lastRequest = router.receive();
        ASSERT_FALSE(lastRequest.isEmpty());
        if (state == SipRegistration::kRegisterAuthSent)
            return;
        router.reply(sample::Ok(lastRequest));
        ASSERT_TRUE(WaitUntil([&] { return Reg().IsConnected(); }));
    }

    // The first request of the next attempt: the next REGISTER with a higher CSeq than last
    // (retransmissions of earlier attempts are passed over).
    QString NextAttempt(qint64* last, int timeoutMs = 3000) {
        QString attempt;
        WaitUntil(
            [&] {
                attempt = router.receive(20);
                return !attempt.isEmpty() &&
                       sample::Header(attempt, "CSeq").section(' ', 0, 0).toLongLong() > *last;
            },
            timeoutMs);
        *last = sample::Header(attempt, "CSeq").section(' ', 0, 0).toLongLong();
        return attempt;
    }

    std::vector<SipRegistration::Phase> PhaseKinds() const {
        std::vector<SipRegistration::Phase> kinds;
        for (const auto& [phase, detail] : phases)
            kinds.push_back(phase);
        return kinds;
    }

    InMemoryOfferMemory memory;
    SipAccount account;
    UdpPeer router;
    std::unique_ptr<SipClient> client;
    std::vector<bool> shown;
    std::vector<std::pair<QString, QString>> calls;
    std::vector<std::pair<SipRegistration::Phase, int>> phases;
    std::vector<int> refused; // the status of each refusal of the credentials
    QStringList errors, sipLog;
    QString lastRequest;
    int windowShown = 0;
};

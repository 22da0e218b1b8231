#pragma once

#include "common/shellopen.h"
#include "monitor/app/controller.h"
#include "monitor/store/regstore.h"
#include "testkit/sipmessages.h"
#include "testkit/tempprofile.h"
#include "testkit/udppeer.h"
#include "testkit/wait.h"

#include <QUrl>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

// A RingWatch controller in a throw-away profile, with a UDP socket that plays the router,
// its ports on loopback, and recorders in place of the echo request and the shell.
class ControllerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The router lives on loopback: no test ever sends to the default router address.
        RegWriteString("Domain", "127.0.0.1");
        previousShell_ = SetShellHandlers(
            {[this](const QUrl& url) {
                 opened.push_back(url);
                 return true;
             },
             [this](const QString& program, const QStringList& args, const QString& folder) {
                 started.emplace_back(program, args, folder);
                 return true;
             }});
    }

    void TearDown() override {
        controller.reset();
        SetShellHandlers(previousShell_);
    }

    // A controller, not started yet, with the test's ports and echo request.
    RingWatchController& Make() {
        controller = std::make_unique<RingWatchController>();
        RingWatchController& c = *controller;
        c.ports.sipListen = 0; // the system chooses: no clash with tests running beside
        c.ports.sipRouter = registrarPort ? registrarPort : router.port();
        // Syslog and relay stay on loopback: a test never broadcasts onto a real network.
        c.ports.syslog = 0;
        c.ports.relay = relayPort ? relayPort : FreeUdpPort();
        c.ports.relayAddress = QHostAddress::LocalHost;
        c.icmpAvailable = [] { return true; };    // the watch uses the echo recorder below
        c.echo = [this](const QString& address) { // runs on the router watch's thread
            std::lock_guard<std::mutex> lock(pingMutex_);
            pinged_.append(address);
            return pingAnswer.load();
        };
        return c;
    }

    // Started without a window; its messages are recorded.
    RingWatchController& Start(const QStringList& arguments = {"RingWatch"}) {
        RingWatchController& c = Make();
        QObject::connect(&c, &RingWatchController::message,
                         [this](const QString& text) { messages.append(text); });
        QObject::connect(&c, &RingWatchController::warning,
                         [this](const QString& text) { warnings.append(text); });
        QObject::connect(&c, &RingWatchController::problem,
                         [this](const QString& text) { errors.append(text); });
        QObject::connect(&c, &RingWatchController::windowRequested, [this] { ++windowShown; });
        c.Start(arguments);
        return c;
    }

    // Answers the log-in that has been sent: challenge, then success.
    void CompleteLogin() {
        const QString first = router.receive();
        ASSERT_FALSE(first.isEmpty()) << "no REGISTER reached the router";
        router.reply(sample::BriefChallenge(first));
        const QString answer = router.receive();
        ASSERT_FALSE(answer.isEmpty());
        router.reply(sample::Ok(answer));
        ASSERT_TRUE(WaitUntil([this] { return controller->IsConnected(); }));
    }

    QStringList Pinged() {
        std::lock_guard<std::mutex> lock(pingMutex_);
        return pinged_;
    }

    TempProfile profile;
    UdpPeer router;
    std::unique_ptr<RingWatchController> controller;
    QStringList messages, warnings, errors;
    int windowShown = 0;
    quint16 registrarPort = 0; // a real registrar's port instead of the router socket
    quint16 relayPort = 0;     // 0: a free one
    std::atomic<bool> pingAnswer{true};
    std::vector<QUrl> opened;
    std::vector<std::tuple<QString, QStringList, QString>> started;

private:
    ShellHandlers previousShell_;
    std::mutex pingMutex_;
    QStringList pinged_;
};

#pragma once

#include "common/shellopen.h"
#include "monitor/app/controller.h"
#include "monitor/store/regstore.h"
#include "testkit/callinjector.h"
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
// its ports on loopback, recorders in place of the echo request and the shell, what it tells
// the user recorded, and a call source of the test's own.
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
        RingWatchController::Options& o = c.options;
        o.ports.sipListen = 0; // the system chooses: no clash with tests running beside
        o.ports.sipRouter = registrarPort ? registrarPort : router.port();
        // Syslog and relay stay on loopback: a test never broadcasts onto a real network.
        o.ports.syslog = 0;
        o.ports.relay = relayPort ? relayPort : FreeUdpPort();
        o.ports.relayAddress = QHostAddress::LocalHost;
        o.watch.confirmPauseMs = 20; // a missed answer is asked again at once
        o.watch.returnWatchMs = 50;
        o.watch.icmpAvailable = [] { return true; };    // the watch uses the echo recorder below
        o.watch.echo = [this](const QString& address) { // runs on the router watch's thread
            std::lock_guard<std::mutex> lock(pingMutex_);
            pinged_.append(address);
            return echo ? echo(address) : pingAnswer.load();
        };
        if (tune)
            tune(o);
        c.AddSource(injector);
        QObject::connect(&c.Calls(), &CallPipeline::callHandled,
                         [this](const CallEvent& call) { lastCall = call; });
        return c;
    }

    // Started without a window; what it tells the user is recorded.
    RingWatchController& Start(const QStringList& arguments = {"RingWatch"}) {
        Make();
        return Begin(arguments);
    }

    // The controller made (and given its options), started as Start does.
    RingWatchController& Begin(const QStringList& arguments = {"RingWatch"}) {
        RingWatchController& c = *controller;
        QObject::connect(&c.Notes(), &Notices::said, [this](const Notice& notice) {
            if (notice.showSettings)
                ++windowShown;
            if (notice.text.isEmpty())
                return;
            switch (notice.severity) {
            case Notice::Severity::Information:
                messages.append(notice.text);
                break;
            case Notice::Severity::Warning:
                warnings.append(notice.text);
                break;
            case Notice::Severity::Error:
                errors.append(notice.text);
                break;
            case Notice::Severity::Status:
                statuses.append(notice.text);
                break;
            case Notice::Severity::Notification:
                notifications.append(notice.text);
                break;
            }
        });
        c.Start(arguments);
        return c;
    }

    // A call from the test's own source; whether its handling went through every step.
    bool Call(const QString& getNo, const QString& myNo = QString()) {
        lastCall = CallEvent();
        injector.Ring(getNo, myNo);
        return lastCall.handled;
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
    void ClearPinged() {
        std::lock_guard<std::mutex> lock(pingMutex_);
        pinged_.clear();
    }

    TempProfile profile;
    UdpPeer router;
    CallInjector injector;
    std::unique_ptr<RingWatchController> controller;
    CallEvent lastCall;
    QStringList messages, warnings, errors, statuses, notifications;
    int windowShown = 0;
    quint16 registrarPort = 0; // a real registrar's port instead of the router socket
    quint16 relayPort = 0;     // 0: a free one
    std::atomic<bool> pingAnswer{true};
    // The echo request in place of the answer above, when set before the start; runs on the
    // router watch's thread.
    std::function<bool(const QString&)> echo;
    // Options of the test's own, given to every controller made (shorter clocks, say).
    std::function<void(RingWatchController::Options&)> tune;
    std::vector<QUrl> opened;
    std::vector<std::tuple<QString, QStringList, QString>> started;

private:
    ShellHandlers previousShell_;
    std::mutex pingMutex_;
    QStringList pinged_;
};

#pragma once

#include "common/shellopen.h"
#include "monitor/shell/mainform.h"
#include "monitor/shell/regstore.h"
#include "monitor/sip/sipclient.h"
#include "tests/support/tempprofile.h"
#include "tests/support/udppeer.h"
#include "tests/support/wait.h"

#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>
#include <vector>

// A settings window in a throw-away profile, with a UDP socket that plays the router, and
// recorders in place of message boxes, the close question, the echo request and the shell.
class FormFixture : public ::testing::Test {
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
        form.reset();
        SetShellHandlers(previousShell_);
    }

    TMainForm& Create(const QStringList& arguments = {"RingWatch"}) {
        form = std::make_unique<TMainForm>();
        form->dialogs.message = [this](const QString& text) { messages.append(text); };
        form->dialogs.error = [this](const QString& text) { errors.append(text); };
        form->dialogs.confirm = [this](const QString& text) {
            questions.append(text);
            return confirmAnswer;
        };
        form->pinger = [this](const QString& address) {
            pinged.append(address);
            return pingAnswer;
        };
        form->sipListenPort = 0; // the system chooses: no clash with tests running beside
        // Syslog and relay stay on loopback: a test never broadcasts onto a real network.
        form->syslogPort = 0;
        form->relayPort = relayPort ? relayPort : FreeUdpPort();
        form->relayAddress = QHostAddress::LocalHost;
        form->sipRouterPort = registrarPort ? registrarPort : router.port();
        form->FormCreate(arguments);
        return *form;
    }

    // Answers the log-in that the form has sent: challenge, then success.
    void CompleteLogin() {
        ASSERT_FALSE(router.receive().isEmpty()) << "no REGISTER reached the router";
        router.reply("SIP/2.0 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", "
                     "nonce=\"n\", qop=\"auth\"\r\n\r\n");
        ASSERT_FALSE(router.receive().isEmpty());
        router.reply("SIP/2.0 200 OK\r\n\r\n");
        ASSERT_TRUE(WaitUntil([this] { return form->sip->IsConnected(); }));
    }

    TempProfile profile;
    UdpPeer router;
    std::unique_ptr<TMainForm> form;
    QStringList messages, errors, questions, pinged;
    quint16 registrarPort = 0; // a real registrar's port instead of the router socket
    quint16 relayPort = 0;     // 0: a free one
    bool confirmAnswer = false;
    bool pingAnswer = true;
    std::vector<QUrl> opened;
    std::vector<std::tuple<QString, QStringList, QString>> started;

private:
    ShellHandlers previousShell_;
};

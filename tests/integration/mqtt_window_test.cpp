// The broker's settings as a user meets them: the tray menu's "MQTT 設定", the values typed,
// 接続テスト against a real Mosquitto with users, 登録 (stored, the password protected, the
// connection made and shown), and 記憶破棄, after which Home Assistant forgets the device.
#include "monitor/store/regstore.h"
#include "monitor/ui/brokerview.h"
#include "monitor/ui/mqttform.h"
#include "testkit/mosquittobroker.h"
#include "tests/support/formfixture.h"
#include "tests/support/require.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolButton>
#include <functional>

namespace {

// Drives the real settings dialog against a password-protected Mosquitto on this machine and
// checks each outcome from outside: stored values, the status bar text, and what a separate
// subscriber still finds on the broker. The broker starts before a test creates the main form,
// because its port goes into the settings or the dialog. Tests then either fill in the dialog or
// write the settings first and let the program connect by itself. Connecting and publishing happen
// in the event loop, so their results are polled with WaitUntil.
class MqttWindow : public FormFixture {
protected:
    void SetUp() override {
        FormFixture::SetUp();
        if (MosquittoBroker::Binary().isEmpty())
            GTEST_SKIP() << "mosquitto is not installed";
        QString error;
        MosquittoBroker::Options options;
        options.users = {{"pi", "pi-secret", {"#"}, {"#"}}};
        ASSERT_TRUE(broker.Start(options, &error)) << error.toStdString();
        // Set before Create(), so that a lost broker is retried after 100 ms and at most 400 ms
        // apart, well within the waits below.
        tune = [](RingWatchController::Options& o) {
            o.broker.timing = {.firstRetryMs = 100, .maxRetryMs = 400, .connectTimeoutMs = 3000};
        };
    }

    // Opens the dialog from the tray menu and runs the steps while it is shown.
    void WithDialog(TMainForm& f, const std::function<void(TMqttForm&)>& steps) {
        bool shown = false;
        // The steps run inside trigger(), in place of the modal loop, so locals they capture by
        // reference are still alive. An ASSERT in here or in the steps leaves just that lambda:
        // the lines after WithDialog still run.
        f.dialogs.showModal = [&](QDialog* dialog) {
            auto* mqtt = qobject_cast<TMqttForm*>(dialog);
            ASSERT_NE(mqtt, nullptr);
            shown = true;
            steps(*mqtt);
        };
        ASSERT_TRUE(f.N11->isEnabled());
        f.N11->trigger();
        ASSERT_TRUE(shown) << "the menu item opens the dialog";
    }

    // Fills in the form without storing anything. TLS is left as it stands, and the password is a
    // parameter so that a refused log-in can be tried as well.
    void Type(TMqttForm& d, const QString& password) {
        d.BrokerEdit->setText("127.0.0.1");
        d.PortEdit->setValue(broker.port());
        d.UserEdit->setText("pi");
        d.PasswordEdit->setText(password);
        d.SiteEdit->setText("home");
        d.PublishChk->setChecked(true);
    }

    MosquittoBroker broker;
};

TEST_F(MqttWindow, TestThenStoreConnectsAndShowsTheState) {
    TMainForm& f = Create();
    QLabel* state = f.StatusBar1->findChild<QLabel*>();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->text(), "") << "no broker: nothing said";
    WithDialog(f, [&](TMqttForm& d) {
        EXPECT_EQ(d.windowTitle(), "MQTT");
        EXPECT_EQ(d.PortEdit->value(), 1883);
        EXPECT_EQ(d.SiteEdit->placeholderText(), "127-0-0-1-3") << "router and extension";
        Type(d, "wrong");
        d.TestBtn->click();
        ASSERT_TRUE(WaitUntil([&] { return d.ResultLabel->text().contains("拒否"); }, 8000))
            << d.ResultLabel->text().toStdString();
        EXPECT_TRUE(d.TestBtn->isEnabled());
        // The same dialog tests again. The wait looks for the success text, so the refusal still
        // on the label cannot satisfy it.
        d.PasswordEdit->setText("pi-secret");
        d.TestBtn->click();
        ASSERT_TRUE(WaitUntil([&] { return d.ResultLabel->text().startsWith("接続できました"); }))
            << d.ResultLabel->text().toStdString();
        EXPECT_TRUE(RegReadString("MQTT/Broker", "-").isEmpty()) << "a test stores nothing";
        d.StoreBtn->click();
    });
    EXPECT_EQ(RegReadString("MQTT/Broker", QString()), "127.0.0.1");
    EXPECT_EQ(RegReadInteger("MQTT/Port", 0), broker.port());
    EXPECT_TRUE(RegReadBool("MQTT/Publish", false));
    EXPECT_EQ(RegReadProtected("MQTT/Password", QString()), "pi-secret");
    // Reads the raw file, because RegReadProtected returns the clear text and could not show how
    // it is stored.
    QFile settings(SettingsFilePath());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_FALSE(settings.readAll().contains("pi-secret")) << "stored protected";
    const QString connected = "MQTT 接続中 127.0.0.1:" + QString::number(broker.port());
    ASSERT_TRUE(WaitUntil([&] { return state->text() == connected; }))
        << state->text().toStdString();
    EXPECT_TRUE(controller->Tray().ToolTip().contains(connected));

    // The broker goes away: said once in the status bar, the tooltip and a warning-free line.
    broker.Stop();
    ASSERT_TRUE(WaitUntil([&] { return state->text() == "MQTT 未接続 — 再試行中"; }));
    QString error;
    // The expected text still holds the first port, so the wait below passes only if the broker is
    // back there. Nothing in the test asks for a reconnect: the program's own retry has to bring
    // it.
    ASSERT_TRUE(broker.Start(&error)) << error.toStdString();
    EXPECT_TRUE(WaitUntil([&] { return state->text() == connected; }, 8000));
}

TEST_F(MqttWindow, WhatIsWrongIsSaidAndNothingStored) {
    TMainForm& f = Create();
    WithDialog(f, [&](TMqttForm& d) {
        struct Case {
            QString broker, site;
            QString said;
        };
        // The first three rows leave the site empty, so the address is what gets refused; the last
        // has a good address, so the check reaches the site.
        const Case cases[] = {
            {"", "", "ブローカーのアドレスを入力してください"},
            {"ftp://host", "", "mqtt:// か mqtts://"},
            {"bad host!", "", "ブローカーのアドレスが正しくありません"},
            {"127.0.0.1", "home/#", "サイトは半角英数字"},
        };
        for (const Case& c : cases) {
            d.BrokerEdit->setText(c.broker);
            d.SiteEdit->setText(c.site);
            d.PublishChk->setChecked(true);
            d.StoreBtn->click();
            EXPECT_TRUE(d.ResultLabel->text().contains(c.said))
                << d.ResultLabel->text().toStdString();
            // The replaced showModal need not show the dialog, so visibility alone proves little;
            // a result of 0 means it was not accepted.
            EXPECT_TRUE(d.isVisible() || !d.result()) << "the dialog stays";
        }
        // TLS brings its usual port, a port of the user's own stays.
        d.PortEdit->setValue(1883);
        // Switching TLS on turns 1883 into 8883 and off turns it back, while 9000 is neither
        // default and stays.
        d.TlsChk->setChecked(true);
        EXPECT_EQ(d.PortEdit->value(), 8883);
        d.TlsChk->setChecked(false);
        EXPECT_EQ(d.PortEdit->value(), 1883);
        d.PortEdit->setValue(9000);
        d.TlsChk->setChecked(true);
        EXPECT_EQ(d.PortEdit->value(), 9000);
        f.dialogs.chooseCaFile = [](const QString&) { return QStringLiteral("/etc/home-ca.pem"); };
        d.CaFileBtn->click();
        EXPECT_EQ(d.CaFileEdit->text(), "/etc/home-ca.pem");
        d.CancelBtn->click();
    });
    EXPECT_TRUE(RegReadString("MQTT/Broker", QString()).isEmpty());
    EXPECT_FALSE(controller->Broker().IsActive());
}

TEST_F(MqttWindow, DiscardedSettingsTakeTheDeviceOutOfHomeAssistant) {
    // Written before Create(), so the program finds them at start and connects without the dialog.
    // The password goes in as clear text, and the connection below shows that it is accepted.
    RegWriteString("MQTT/Broker", "127.0.0.1");
    RegWriteInteger("MQTT/Port", broker.port());
    RegWriteString("MQTT/User", "pi");
    RegWriteString("MQTT/Password", "pi-secret");
    RegWriteString("MQTT/Site", "home");
    RegWriteBool("MQTT/Publish", true);
    TMainForm& f = Create();
    ASSERT_TRUE(WaitUntil([&] { return controller->Broker().Client().IsConnected(); }));
    // A broker sends retained messages when a client subscribes, so every call uses a new
    // subscriber and gives them 300 ms to arrive. A failed subscription would also count 0, hence
    // the check on Start.
    auto retainedConfigs = [&] {
        MqttSubscriber sub(broker.port(), {"homeassistant/#"});
        sub.user = "pi";
        sub.password = "pi-secret";
        QString error;
        EXPECT_TRUE(sub.Start(&error)) << error.toStdString();
        SpinEvents(300);
        return sub.Messages().size();
    };
    ASSERT_TRUE(WaitUntil([&] { return retainedConfigs() == 3; }));

    confirmAnswer = true;
    f.SpeedButton1->click();
    // The count that follows is taken once, without polling, so it must wait until the connection
    // has been wound down.
    ASSERT_TRUE(WaitUntil([&] { return !controller->Broker().IsActive(); }));
    EXPECT_EQ(retainedConfigs(), 0) << "the empty retained messages removed them";
}

} // namespace

namespace {

TEST_F(MqttWindow, AnotherSiteTakesTheOldDeviceOutOfHomeAssistant) {
    RegWriteString("MQTT/Broker", "127.0.0.1");
    RegWriteInteger("MQTT/Port", broker.port());
    RegWriteString("MQTT/User", "pi");
    RegWriteString("MQTT/Password", "pi-secret");
    RegWriteString("MQTT/Site", "home");
    RegWriteBool("MQTT/Publish", true);
    TMainForm& f = Create();
    ASSERT_TRUE(WaitUntil([&] { return controller->Broker().Client().IsConnected(); }));
    // Returns the text instead of a count, because both sites publish under homeassistant/ and
    // have to be told apart by name.
    auto retained = [&] {
        MqttSubscriber sub(broker.port(), {"homeassistant/#"});
        sub.user = "pi";
        sub.password = "pi-secret";
        QString error;
        EXPECT_TRUE(sub.Start(&error)) << error.toStdString();
        SpinEvents(300);
        return sub.Messages().join('\n');
    };
    // Without this the final count of 0 would also pass if the old device had never been
    // announced.
    ASSERT_TRUE(WaitUntil([&] { return retained().count("ringwatch_home/") == 3; }));
    WithDialog(f, [&](TMqttForm& d) {
        // Just the site changes; the other fields keep what the dialog loaded, so the same broker
        // is used again.
        d.SiteEdit->setText("office");
        d.StoreBtn->click();
    });
    ASSERT_TRUE(WaitUntil([&] { return retained().count("ringwatch_office/") == 3; }));
    // Checked once, after the new device's three entries are there: the old ones must be gone by
    // then.
    EXPECT_EQ(retained().count("ringwatch_home/"), 0) << "the old device is gone";
}

} // namespace

// A desktop without a system tray: calls reach the desktop's notification service over D-Bus.
// Runs under its own session bus (dbus-run-session), where the test plays the service.
#include "common/textfile.h"
#include "monitor/calls/callhistory.h"
#include "monitor/ui/desktopnotifier.h"
#include "monitor/ui/historyform.h"
#include "monitor/ui/trayicon.h"
#include "testkit/sipmessages.h"
#include "tests/support/formfixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFile>
#include <QMutex>
#include <QSignalSpy>
#include <QThread>
#include <QVariantMap>

namespace {

// The notification service, answering on a thread of its own (RingWatch asks it
// synchronously from the main thread).
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Note {
        QString app, summary, body, icon;
        uint replaces, id;
        QStringList actions;
        QVariantMap hints;
        int timeout;
    };
    QList<Note> notes() const {
        QMutexLocker lock(&mutex_);
        return notes_;
    }

public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int timeout) {
        QMutexLocker lock(&mutex_);
        const uint id = replaces ? replaces : ++lastId_;
        notes_.append({app, summary, body, icon, replaces, id, actions, hints, timeout});
        return id;
    }
    QStringList GetCapabilities() { return {"body", "actions"}; }

private:
    mutable QMutex mutex_;
    QList<Note> notes_;
    uint lastId_ = 40; // ids another program's notifications took before
};

class Notifications : public FormFixture {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        FormFixture::SetUp();
        service.moveToThread(&serviceThread);
        serviceThread.start();
        server = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "notification-server");
        ASSERT_TRUE(server.isConnected());
        ASSERT_TRUE(server.registerObject("/org/freedesktop/Notifications", &service,
                                          QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(server.registerService("org.freedesktop.Notifications"));
    }
    void TearDown() override {
        FormFixture::TearDown();
        server.unregisterService("org.freedesktop.Notifications");
        QDBusConnection::disconnectFromBus("notification-server");
        serviceThread.quit();
        serviceThread.wait();
    }
    // The service says the user chose an action of a notification.
    void Invoke(uint id, const QString& key) {
        QDBusMessage signal = QDBusMessage::createSignal(
            "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked");
        signal << id << key;
        ASSERT_TRUE(server.send(signal));
    }
    QThread serviceThread;
    QDBusConnection server{QString()};
    FakeNotifications service;
};

TEST_F(Notifications, CallsBecomeDesktopNotifications) {
    ASSERT_TRUE(WriteTextFile("address.lst", {"0312345678,山田"}, TextEncoding::Cp932));
    TMainForm& f = Create();
    ASSERT_FALSE(f.TrayIcon1->hasSystemTray());
    ASSERT_TRUE(f.TrayIcon1->usesNotifications());
    auto* notifier = f.TrayIcon1->findChild<DesktopNotifier*>();
    ASSERT_NE(notifier, nullptr);
    QSignalSpy shown(notifier, &DesktopNotifier::shown);
    Call("0312345678");
    ASSERT_TRUE(WaitUntil([&] { return shown.size() == 1; }));
    ASSERT_EQ(service.notes().size(), 1);
    const FakeNotifications::Note note = service.notes().first();
    EXPECT_EQ(note.app, "RingWatch");
    EXPECT_EQ(note.summary, "山田");
    EXPECT_TRUE(note.body.startsWith("0312345678\n"));
    EXPECT_TRUE(note.body.endsWith("着信アリ！"));
    EXPECT_EQ(note.timeout, 60000);
    EXPECT_EQ(note.replaces, 0u) << "a new call is a new entry of the notification history";
    EXPECT_EQ(note.actions,
              (QStringList{"default", "開く", "history", "履歴", "lookup", "番号を調べる"}))
        << "a caller the book names is not filed again";
    EXPECT_EQ(note.icon, "ringwatch");
    EXPECT_EQ(note.hints.value("desktop-entry").toString(), "jp.brindleaf.RingWatch");
    // The picture travels with it (iiibiiay), whether or not the icon theme has the program's.
    const QDBusArgument image = note.hints.value("image-data").value<QDBusArgument>();
    int width = 0, height = 0, stride = 0, bits = 0, channels = 0;
    bool alpha = false;
    QByteArray pixels;
    image.beginStructure();
    image >> width >> height >> stride >> alpha >> bits >> channels >> pixels;
    image.endStructure();
    EXPECT_EQ(width, 48);
    EXPECT_EQ(channels, 4);
    EXPECT_EQ(pixels.size(), stride * height);
    EXPECT_TRUE(pixels.count('\0') < pixels.size()) << "a picture, not an empty buffer";

    emit f.TrayIcon1->clicked(); // a click on the tray entry: shown again, in its place
    ASSERT_TRUE(WaitUntil([&] { return service.notes().size() == 2; }));
    EXPECT_EQ(service.notes()[1].replaces, note.id);

    Call("0399999999");
    ASSERT_TRUE(WaitUntil([&] { return service.notes().size() == 3; }));
    EXPECT_EQ(service.notes()[2].replaces, 0u);
}

// The notification's actions as the desktop reports them: a click on it writes the call file
// as a click on the balloon does, 履歴 opens the history window, 番号を調べる the lookup page
// for that call's number, even from an older notification of the history.
TEST_F(Notifications, ActionsReachTheirWindows) {
    TMainForm& f = Create();
    int historyWindows = 0;
    f.dialogs.showWindow = [&](QDialog* dialog) {
        if (qobject_cast<THistryForm*>(dialog))
            ++historyWindows;
    };
    QSignalSpy shown(f.TrayIcon1->findChild<DesktopNotifier*>(), &DesktopNotifier::shown);
    Call("0311112222");
    Call("0633334444");
    ASSERT_TRUE(WaitUntil([&] { return shown.size() == 2; }));
    const uint older = service.notes()[0].id, latest = service.notes()[1].id;
    QFile::remove(profile.workDir() + "/data.txt"); // written by the calls themselves

    struct Case {
        uint id;
        QString key;
        bool callFile;
        int historyWindows;
        QString opened;
    };
    const Case cases[] = {
        {latest, "default", true, 0, ""},
        {older, "default", false, 0, ""}, // an older call's file is not the balloon's
        {older, "history", false, 1, ""},
        {older, "lookup", false, 0, "0311112222"},
        {latest, "lookup", false, 0, "0633334444"},
        {7, "history", false, 0, ""}, // another program's notification
        {latest, "unknown", false, 0, ""},
    };
    for (const Case& c : cases) {
        const std::string what = QString("%1 %2").arg(c.id).arg(c.key).toStdString();
        QFile::remove(profile.workDir() + "/data.txt");
        historyWindows = 0;
        opened.clear();
        Invoke(c.id, c.key);
        // The signal is handled once the bus delivered it: wait for the effect, or for a marker
        // action that comes after it when nothing should happen.
        if (c.callFile)
            EXPECT_TRUE(WaitUntil([&] { return QFile::exists(profile.workDir() + "/data.txt"); }))
                << what;
        else if (c.historyWindows)
            EXPECT_TRUE(WaitUntil([&] { return historyWindows == c.historyWindows; })) << what;
        else if (!c.opened.isEmpty())
            EXPECT_TRUE(WaitUntil([&] { return opened.size() == 1; })) << what;
        else {
            Invoke(latest, "history");
            EXPECT_TRUE(WaitUntil([&] { return historyWindows == 1; })) << what;
            historyWindows = 0;
        }
        EXPECT_EQ(QFile::exists(profile.workDir() + "/data.txt"), c.callFile) << what;
        EXPECT_EQ(historyWindows, c.historyWindows) << what;
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(opened.empty()) << what;
        } else if (opened.size() == 1) {
            EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded), LookupPageUrl() + c.opened) << what;
        }
    }
}

// 電話帳に登録 from a call's notification: the name asked for, the caller filed in
// address.lst, and named at the next call; declined, nothing is written.
TEST_F(Notifications, RegisterFilesTheCallerUnderAName) {
    TMainForm& f = Create();
    std::optional<QString> answer; // the first time the user cancels
    QStringList asked;
    f.dialogs.askName = [&](const QString& number) {
        asked.append(number);
        return answer;
    };
    Call("0311112222");
    ASSERT_TRUE(WaitUntil([&] { return service.notes().size() == 1; }));
    EXPECT_TRUE(service.notes()[0].actions.contains("register")) << "a caller without a name";
    const uint id = service.notes()[0].id;
    Invoke(id, "register");
    ASSERT_TRUE(WaitUntil([&] { return asked.size() == 1; }));
    EXPECT_EQ(asked[0], "0311112222");
    EXPECT_FALSE(QFile::exists(profile.workDir() + "/address.lst"));
    answer = QString("田中 商店");
    Invoke(id, "register");
    ASSERT_TRUE(WaitUntil([&] { return asked.size() == 2; }));
    TextFileContent book;
    ASSERT_TRUE(ReadTextFile(profile.workDir() + "/address.lst", &book));
    EXPECT_EQ(book.lines, QStringList{"0311112222,\"田中 商店\""});
    Call("0311112222");
    ASSERT_TRUE(WaitUntil([&] { return service.notes().size() == 2; }));
    EXPECT_EQ(service.notes()[1].summary, "田中 商店");
    EXPECT_FALSE(service.notes()[1].actions.contains("register")) << "named now";
}

// A withheld call is no number to look up: its notification offers 開く and 履歴 only.
TEST_F(Notifications, WithheldCallOffersNoLookup) {
    Create();
    Call("Anonymous");
    ASSERT_TRUE(WaitUntil([&] { return service.notes().size() == 1; }));
    EXPECT_EQ(service.notes()[0].summary, "非通知着信");
    EXPECT_EQ(service.notes()[0].actions, (QStringList{"default", "開く", "history", "履歴"}));
}

// A registration lost for longer than its wait (a minute; shortened here) is told once as a
// notification of its own, and so is its return; a click on either is no call's click.
TEST_F(Notifications, RouterLostAndBackAreTold) {
    RegWriteBool("AutoConnect", true);
    tune = [](RingWatchController::Options& o) {
        o.routerLostMs = 300;
        o.sipTiming.firstRetryMs = 100;
        o.sipTiming.transactionMs = 300;
    };
    TMainForm& f = Create();
    const QString first = router.receive();
    router.reply(sample::BriefChallenge(first));
    router.reply(sample::Answer(router.receive(), "200 OK", "Expires: 1\r\n"));
    ASSERT_TRUE(WaitUntil([&] { return f.controller().IsConnected(); }));
    // The renewal goes unanswered, and so do the attempts after it, for longer than the wait.
    ASSERT_TRUE(WaitUntil([&] { return !f.controller().IsConnected(); }, 3000));
    ASSERT_TRUE(WaitUntil([&] { return service.notes().size() == 1; }, 3000));
    EXPECT_EQ(service.notes()[0].body, "ルーターとの接続が切れました");
    EXPECT_EQ(service.notes()[0].summary, "RingWatch");
    EXPECT_TRUE(service.notes()[0].actions.isEmpty());
    SpinEvents(500);
    EXPECT_EQ(service.notes().size(), 1u) << "once";
    // The router answers again.
    QString request;
    while (!(request = router.receive(2000)).isEmpty() && !f.controller().IsConnected()) {
        if (request.startsWith("REGISTER "))
            router.reply(request.contains("Authorization: ")
                             ? sample::Answer(request, "200 OK", "Expires: 3600\r\n")
                             : sample::BriefChallenge(request));
        SpinEvents(20);
    }
    ASSERT_TRUE(WaitUntil([&] { return service.notes().size() == 2; }));
    EXPECT_EQ(service.notes()[1].body, "ルーターに再接続しました");
    Invoke(service.notes()[1].id, "default");
    SpinEvents(300);
    EXPECT_FALSE(QFile::exists(profile.workDir() + "/data.txt")) << "no call's click";
}

} // namespace

#include "notifications_test.moc"

// A desktop without a system tray: calls reach the desktop's notification service over D-Bus.
// Runs under its own session bus (dbus-run-session), where the test plays the service.
#include "common/textfile.h"
#include "monitor/ui/trayicon.h"
#include "tests/support/formfixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMutex>
#include <QThread>
#include <QVariantMap>

namespace {

// The notification service, answering on a thread of its own (Qt's tray code asks it
// synchronously from the main thread).
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Note {
        QString app, summary, body;
        int timeout;
    };
    QList<Note> notes() const {
        QMutexLocker lock(&mutex_);
        return notes_;
    }

public slots:
    uint Notify(const QString& app, uint, const QString&, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap&, int timeout) {
        QMutexLocker lock(&mutex_);
        notes_.append({app, summary, body, timeout});
        return uint(notes_.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

private:
    mutable QMutex mutex_;
    QList<Note> notes_;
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
    QThread serviceThread;
    QDBusConnection server{QString()};
    FakeNotifications service;
};

TEST_F(Notifications, CallsBecomeDesktopNotifications) {
    ASSERT_TRUE(WriteTextFile("address.lst", {"0312345678,山田"}, TextEncoding::Cp932));
    TMainForm& f = Create();
    ASSERT_FALSE(f.TrayIcon1->hasSystemTray());
    ASSERT_TRUE(f.TrayIcon1->usesNotifications());
    f.controller().IncomingCall("0312345678", "");
    ASSERT_TRUE(WaitUntil([&] { return !service.notes().isEmpty(); }));
    const FakeNotifications::Note note = service.notes().first();
    EXPECT_EQ(note.app, "RingWatch");
    EXPECT_EQ(note.summary, "山田");
    EXPECT_TRUE(note.body.startsWith("0312345678\n"));
    EXPECT_TRUE(note.body.endsWith("着信アリ！"));
    EXPECT_EQ(note.timeout, 60000);

    emit f.TrayIcon1->clicked(); // a click on the tray entry: shown again
    ASSERT_TRUE(WaitUntil([&] { return service.notes().size() == 2; }));
}

} // namespace

#include "notifications_test.moc"

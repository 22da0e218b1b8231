#include "monitor/ui/desktopnotifier.h"

#include "common/logging.h"
#include "monitor/calls/numberdisplay.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QLoggingCategory>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
constexpr int kCallTimeoutMs = 2000; // a service that hangs must not freeze the program
constexpr qsizetype kRemembered = 200;

// The notification's picture as the "image-data" hint (iiibiiay) of the notification service, so
// that the icon shows whether or not the program's icon is installed in the icon theme.
struct NotifyImage {
    int width = 0, height = 0, rowStride = 0;
    bool hasAlpha = true;
    int bitsPerSample = 8, channels = 4;
    QByteArray data;
};

// The order of the fields is the wire format: three ints, a bool, two ints and the bytes. Another
// order changes the signature, and the service could no longer read the hint.
QDBusArgument& operator<<(QDBusArgument& argument, const NotifyImage& image) {
    argument.beginStructure();
    argument << image.width << image.height << image.rowStride << image.hasAlpha
             << image.bitsPerSample << image.channels << image.data;
    argument.endStructure();
    return argument;
}

// Registering the type with Qt D-Bus takes both directions, so this must read the fields in the
// order in which they are written above.
const QDBusArgument& operator>>(const QDBusArgument& argument, NotifyImage& image) {
    argument.beginStructure();
    argument >> image.width >> image.height >> image.rowStride >> image.hasAlpha >>
        image.bitsPerSample >> image.channels >> image.data;
    argument.endStructure();
    return argument;
}

// Size and stride are taken from the image, not assumed to be 48, because an icon may yield
// another size. At 48 by 48 a row is 48 * 4 = 192 bytes and the data 9216 bytes. RGBA8888 fits the
// defaults of NotifyImage: alpha, 8 bits, 4 channels. QByteArray copies the pixels, so they
// outlive the local image.
NotifyImage ImageData(const QIcon& icon) {
    const QImage image = icon.pixmap(48, 48).toImage().convertToFormat(QImage::Format_RGBA8888);
    NotifyImage result;
    result.width = image.width();
    result.height = image.height();
    result.rowStride = int(image.bytesPerLine());
    result.data = QByteArray(reinterpret_cast<const char*>(image.constBits()),
                             qsizetype(image.sizeInBytes()));
    return result;
}

} // namespace

Q_DECLARE_METATYPE(NotifyImage)

DesktopNotifier::DesktopNotifier(QObject* parent) : QObject(parent) {
    // Must come before the first Show(), since an unregistered type cannot be marshalled inside
    // the hints. Without a session bus the constructor stops after this, and available_ stays
    // false.
    qDBusRegisterMetaType<NotifyImage>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    activatable_ = bus.interface()->activatableServiceNames().value().contains(kService);
    available_ = activatable_ || ServiceKnown();
    auto* watcher = new QDBusServiceWatcher(kService, bus,
                                            QDBusServiceWatcher::WatchForRegistration |
                                                QDBusServiceWatcher::WatchForUnregistration,
                                            this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { available_ = true; });
    // When the service leaves the bus, notifications stay possible if the bus can start it again
    // for the next call.
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this,
            [this] { available_ = activatable_; });
    // The slots are named by string, so their parameter types must match the D-Bus signals: (uint,
    // QString) here and (uint, uint) below.
    bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this,
                SLOT(onNotificationClosed(uint, uint)));
}

bool DesktopNotifier::ServiceKnown() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value();
}

bool DesktopNotifier::Show(const QString& title, const QString& text, const QIcon& icon,
                           int timeoutMs, const QString& number, bool named, bool replace) {
    // A notification server that has no actions ignores them.
    QStringList actions = {QLatin1String(kDefault), QStringLiteral("開く"), QLatin1String(kHistory),
                           QStringLiteral("履歴")};
    if (IsDialableNumber(number)) {
        actions << QLatin1String(kLookup) << QStringLiteral("番号を調べる");
        if (!named) // a caller already in the book would get a second line
            actions << QLatin1String(kRegister) << QStringLiteral("電話帳に登録");
    }
    return Notify(title, text, icon, timeoutMs, actions, QStringLiteral("im.received"), number,
                  replace);
}

bool DesktopNotifier::ShowNotice(const QString& text, const QIcon& icon, int timeoutMs) {
    return Notify(QStringLiteral("RingWatch"), text, icon, timeoutMs, {}, QStringLiteral("network"),
                  QString(), false);
}

bool DesktopNotifier::Notify(const QString& title, const QString& text, const QIcon& icon,
                             int timeoutMs, const QStringList& actions, const QString& category,
                             const QString& number, bool replace) {
    if (!available_)
        return false;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("jp.brindleaf.RingWatch"));
    hints.insert(QStringLiteral("category"), category);
    hints.insert(QStringLiteral("image-data"), QVariant::fromValue(ImageData(icon)));

    QDBusMessage notify =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    notify << QStringLiteral("RingWatch") << (replace ? lastId_ : uint(0))
           << QStringLiteral("ringwatch") << title << text << actions << hints << timeoutMs;
    auto* reply = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(notify, kCallTimeoutMs), this);
    connect(reply, &QDBusPendingCallWatcher::finished, this,
            [this, number, category](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<uint> id = *call;
                if (id.isError()) {
                    qCWarning(lcTray).noquote()
                        << "the desktop's notification service refused the call:"
                        << id.error().message();
                    emit failed();
                    return;
                }
                if (category != QLatin1String("im.received")) {
                    emit shown(id.value()); // no call's: its actions are not ours to take
                    return;
                }
                lastId_ = id.value();
                if (numbers_.size() >= kRemembered)
                    numbers_.clear(); // long gone from the desktop's history
                numbers_.insert(lastId_, number);
                emit shown(lastId_);
            });
    return true;
}

void DesktopNotifier::onActionInvoked(uint id, const QString& key) {
    // Other programs' notifications come from the same service.
    const auto number = numbers_.constFind(id);
    if (number != numbers_.cend())
        emit actionInvoked(key, *number, id == lastId_);
}

// Only lastId_ is reset. The number stays in numbers_, so an action reported later for this id
// still finds it.
void DesktopNotifier::onNotificationClosed(uint id, uint) {
    if (id == lastId_)
        lastId_ = 0; // shown again, it is a new notification
}

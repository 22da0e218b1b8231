/*
 * Loads and saves the MQTT broker's settings, works out the address to connect to and checks what
 * was typed. Load and Values must use the same keys, or a saved value would not be found again.
 * The broker text may be a bare host or a URL; ResolveBrokerAddress settles which, and
 * BrokerSettingsProblem judges host and port by its result.
 */
#include "monitor/store/brokersettings.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

QString Key(const char* name) {
    return QStringLiteral("MQTT/") + QLatin1String(name);
}

// A site goes into topic names: no "/", "+" or "#", nothing a person would not type.
QString SiteText(QString text) {
    // A whole run of other characters becomes one hyphen: "2F / East" gives "2F-East".
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_-]+"));
    text.replace(other, QStringLiteral("-"));
    return text.left(64);
}

} // namespace

void BrokerSettings::Load() {
    broker = RegReadString(Key("Broker"), QString()).trimmed();
    // Read before the port, whose default depends on it: 8883 with TLS, 1883 without.
    tls = RegReadBool(Key("TLS"), false);
    port = RegReadInteger(Key("Port"), tls ? kTlsPort : kPlainPort);
    caFile = RegReadString(Key("CaFile"), QString());
    user = RegReadString(Key("User"), QString());
    password = RegReadProtected(Key("Password"), QString());
    site = RegReadString(Key("Site"), QString()).trimmed();
    publish = RegReadBool(Key("Publish"), false);
    listen = RegReadBool(Key("Listen"), false);
    homeAssistant = RegReadBool(Key("HomeAssistant"), true);
}

QList<RegValue> BrokerSettings::Values() const {
    // ProtectedValue may give a marker in place of a value, which RegWriteAll recognises and
    // leaves out; the list is not fit for writing value by value.
    return {
        {Key("Broker"), broker}, {Key("Port"), port},
        {Key("TLS"), tls},       {Key("CaFile"), caFile},
        {Key("User"), user},     ProtectedValue(Key("Password"), password),
        {Key("Site"), site},     {Key("Publish"), publish},
        {Key("Listen"), listen}, {Key("HomeAssistant"), homeAssistant},
    };
}

BrokerAddress ResolveBrokerAddress(const BrokerSettings& settings) {
    BrokerAddress address{settings.broker, settings.port, settings.tls};
    if (!settings.broker.contains(QLatin1String("://")))
        return address;
    const QUrl url(settings.broker);
    address.host = url.host();
    address.tls = url.scheme() == QLatin1String("mqtts");
    const int defaultPort = address.tls ? BrokerSettings::kTlsPort : BrokerSettings::kPlainPort;
    address.port = url.port(defaultPort);
    return address;
}

QString BrokerSite(const BrokerSettings& settings, const QString& router,
                   const QString& extension) {
    // A site that was set is cleaned too, since a value read from the file need not have passed
    // BrokerSettingsProblem.
    if (!settings.site.isEmpty())
        return SiteText(settings.site);
    return SiteText(router.trimmed() + u'-' + extension.trimmed());
}

QString BrokerSettingsProblem(const BrokerSettings& settings) {
    if (settings.broker.isEmpty())
        return settings.publish || settings.listen
                   ? QStringLiteral("ブローカーのアドレスを入力してください")
                   : QString();
    const BrokerAddress address = ResolveBrokerAddress(settings);
    if (settings.broker.contains(QLatin1String("://"))) {
        const QString scheme = QUrl(settings.broker).scheme();
        if (scheme != QLatin1String("mqtt") && scheme != QLatin1String("mqtts"))
            return QStringLiteral("ブローカーのアドレスは mqtt:// か mqtts:// で始めてください");
    }
    static const QRegularExpression host(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.:-]*[A-Za-z0-9])?$"));
    // This also catches a URL without a usable host, which resolves to an empty text.
    if (!host.match(address.host).hasMatch())
        return QStringLiteral("ブローカーのアドレスが正しくありません（例: 192.168.1.10）");
    if (address.port < 1 || address.port > 65535)
        return QStringLiteral("ポートは 1～65535 の数値で設定してください");
    static const QRegularExpression site(QStringLiteral("^[A-Za-z0-9_-]{0,64}$"));
    if (!site.match(settings.site).hasMatch())
        return QStringLiteral("サイトは半角英数字と - _ の 64 文字以内で設定してください");
    return QString();
}

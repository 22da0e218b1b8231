/*
 * Builds the provider settings from an INI file laid over compiled defaults, and checks them
 * before use. Load() reads the file once into a plain struct; the checks look only at that struct,
 * so an edited file counts after the next Load(). Emptiness and scheme are checked apart:
 * PlainHttpSetting() passes over empty addresses, so its empty answer does not mean that the
 * settings are complete.
 */
#include "importer/sources/importersettings.h"

#include "common/configpaths.h"
#include "importer/sources/importerdefaults.h"

#include <QSettings>
#include <QUrl>

QString ImporterSettings::FilePath() {
    return MakerConfigFile(QStringLiteral("PhonebookPull.conf"));
}

ImporterSettings ImporterSettings::Load() {
    const QSettings file(FilePath(), QSettings::IniFormat);
    // The default stands in only for an absent key: "ClientId=" in the file overrides it with an
    // empty text, which MissingSetting() then reports. A value with a comma needs double quotes
    // there, since QSettings otherwise reads a list, whose toString() is empty.
    auto value = [&file](const char* key, const char* compiled) {
        return file.value(QLatin1String(key), QString::fromUtf8(compiled)).toString();
    };
    ImporterSettings s;
    s.AuthorizationEndpoint = value("AuthorizationEndpoint", kDefaultAuthorizationEndpoint);
    s.TokenEndpoint = value("TokenEndpoint", kDefaultTokenEndpoint);
    s.ClientId = value("ClientId", kDefaultClientId);
    s.ClientSecret = value("ClientSecret", kDefaultClientSecret);
    s.ContactsScope = value("ContactsScope", kDefaultContactsScope);
    s.ContactsFeedUrl = value("ContactsFeedUrl", kDefaultContactsFeedUrl);
    s.SignInAuthorizationEndpoint =
        value("SignInAuthorizationEndpoint", kDefaultSignInAuthorizationEndpoint);
    s.SignInTokenEndpoint = value("SignInTokenEndpoint", kDefaultSignInTokenEndpoint);
    s.SignInScope = value("SignInScope", kDefaultSignInScope);
    s.SignInCardDavUrl = value("SignInCardDavUrl", kDefaultSignInCardDavUrl);
    s.CaFile = value("CaFile", kDefaultCaFile);
    bool ok = false;
    // An absent key, "2m", 0 or -5 leaves the field's own 120; "90" gives 90.
    const int timeout = file.value(QStringLiteral("TimeoutSec")).toInt(&ok);
    if (ok && timeout > 0)
        s.TimeoutSec = timeout;
    return s;
}

QString ImporterSettings::MissingSetting() const {
    // The order decides what is reported: with ClientId and ContactsScope both empty, the answer
    // is "ClientId".
    const std::pair<const char*, const QString*> required[] = {
        {"AuthorizationEndpoint", &AuthorizationEndpoint},
        {"TokenEndpoint", &TokenEndpoint},
        {"ClientId", &ClientId},
        {"ClientSecret", &ClientSecret},
        {"ContactsScope", &ContactsScope},
        {"ContactsFeedUrl", &ContactsFeedUrl}};
    for (const auto& [name, value] : required)
        if (value->isEmpty())
            return QString::fromLatin1(name);
    return QString();
}

bool ImporterSettings::SignInComplete() const {
    // SignInScope is not in the list, so an empty scope still counts as complete.
    for (const QString* value : {&ClientId, &ClientSecret, &SignInAuthorizationEndpoint,
                                 &SignInTokenEndpoint, &SignInCardDavUrl})
        if (value->isEmpty())
            return false;
    return true;
}

QString ImporterSettings::PlainHttpSetting(bool signIn) const {
    const std::pair<const char*, const QString*> feed[] = {
        {"AuthorizationEndpoint", &AuthorizationEndpoint},
        {"TokenEndpoint", &TokenEndpoint},
        {"ContactsFeedUrl", &ContactsFeedUrl}};
    const std::pair<const char*, const QString*> browser[] = {
        {"SignInAuthorizationEndpoint", &SignInAuthorizationEndpoint},
        {"SignInTokenEndpoint", &SignInTokenEndpoint},
        {"SignInCardDavUrl", &SignInCardDavUrl}};
    for (const auto& [name, value] : signIn ? browser : feed)
        if (!value->isEmpty() && QUrl(*value).scheme() != QLatin1String("https"))
            return PlainHttpSettingText(QString::fromLatin1(name), *value);
    return QString();
}

QString PlainHttpSettingText(const QString& setting, const QString& url) {
    return QStringLiteral("設定 %1 は https:// のアドレスにしてください（%2）: 資格情報を暗号化"
                          "せずに送ることはしません")
        .arg(setting, url);
}

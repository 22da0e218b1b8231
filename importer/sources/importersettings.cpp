/*
 * Loads the importer's settings from an INI file over compiled defaults and tells whether enough
 * of them are filled in. Load() accepts empty values without complaint; a caller uses
 * MissingSetting() for the contacts feed flow and SignInComplete() for the sign-in flow before
 * relying on them.
 */
#include "importer/sources/importersettings.h"

#include "common/configpaths.h"
#include "importer/sources/importerdefaults.h"

#include <QSettings>

QString ImporterSettings::FilePath() {
    return MakerConfigFile(QStringLiteral("PhonebookPull.conf"));
}

ImporterSettings ImporterSettings::Load() {
    const QSettings file(FilePath(), QSettings::IniFormat);
    // The compiled default applies only when the key is absent; a key present with an empty value
    // overrides it and stays empty.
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
    // Absent, non-numeric, zero and negative values leave the built-in time-out: "90" is taken,
    // "0" and "abc" are not.
    const int timeout = file.value(QStringLiteral("TimeoutSec")).toInt(&ok);
    if (ok && timeout > 0)
        s.TimeoutSec = timeout;
    return s;
}

// Returns the first empty setting in the order listed, or an empty string when none is missing.
QString ImporterSettings::MissingSetting() const {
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

// ClientId and ClientSecret serve both flows, so clearing either one makes this check and
// MissingSetting() fail together.
bool ImporterSettings::SignInComplete() const {
    for (const QString* value : {&ClientId, &ClientSecret, &SignInAuthorizationEndpoint,
                                 &SignInTokenEndpoint, &SignInCardDavUrl})
        if (value->isEmpty())
            return false;
    return true;
}

#include "importer/session/sourcechoice.h"

#include "common/protect.h"
#include "importer/sources/importersettings.h"

#include <QSettings>

namespace {
// These names are the stored format: renaming one makes the value already in the file read as
// unset.
const QString kSource = QStringLiteral("Source");
const QString kVCardFile = QStringLiteral("VCardFile");
const QString kServer = QStringLiteral("CardDavServer");
const QString kUser = QStringLiteral("CardDavUser");
const QString kPassword = QStringLiteral("CardDavPassword");
const QString kBook = QStringLiteral("CardDavBook");
const QString kBookName = QStringLiteral("CardDavBookName");
const QString kRefreshToken = QStringLiteral("SignInRefreshToken");

// A missing key, text that decodes to nothing and a blob that cannot be opened all give an empty
// string, so the caller simply sees no secret.
QString Unprotected(const QSettings& file, const QString& key) {
    const QByteArray stored = QByteArray::fromBase64(file.value(key).toString().toLatin1());
    return stored.isEmpty() ? QString() : UnprotectText(stored).value_or(QString());
}

// Empty stays empty (the key is removed); nothing when it cannot be protected.
std::optional<QString> Protected(const QString& secret) {
    if (secret.isEmpty())
        return QString();
    const std::optional<QByteArray> blob = ProtectText(secret);
    if (!blob)
        return std::nullopt;
    return QString::fromLatin1(blob->toBase64());
}

void Put(QSettings& file, const QString& key, const QString& value) {
    // Removing the key makes a forgotten secret leave the file instead of staying there from an
    // earlier save.
    if (value.isEmpty())
        file.remove(key);
    else
        file.setValue(key, value);
}
} // namespace

SourceChoice SourceChoice::Load() {
    const QSettings file(ImporterSettings::FilePath(), QSettings::IniFormat);
    SourceChoice c;
    const int source = file.value(kSource, int(ContactSource::VCardFile)).toInt();
    if (source >= 0 && source <= int(ContactSource::GoogleSignIn))
        c.source = ContactSource(source);
    c.vcardFile = file.value(kVCardFile).toString();
    c.cardDavServer = file.value(kServer).toString();
    c.cardDavUser = file.value(kUser).toString();
    c.cardDavBook = file.value(kBook).toString();
    c.cardDavBookName = file.value(kBookName).toString();
    c.cardDavPassword = Unprotected(file, kPassword);
    c.signInRefreshToken = Unprotected(file, kRefreshToken);
    return c;
}

bool SourceChoice::Save(QString* error) const {
    // Both secrets are protected before the file is opened for writing, so a failure here leaves
    // the earlier choice in it whole.
    const std::optional<QString> password = Protected(cardDavPassword);
    const std::optional<QString> refreshToken = Protected(signInRefreshToken);
    if (!password || !refreshToken) {
        *error = QStringLiteral("パスワードを保護して保存できませんでした（鍵 %1）。")
                     .arg(ProtectionKeyPath());
        return false;
    }
    QSettings file(ImporterSettings::FilePath(), QSettings::IniFormat);
    file.setValue(kSource, int(source));
    file.setValue(kVCardFile, vcardFile);
    file.setValue(kServer, cardDavServer);
    file.setValue(kUser, cardDavUser);
    file.setValue(kBook, cardDavBook);
    file.setValue(kBookName, cardDavBookName);
    Put(file, kPassword, *password);
    Put(file, kRefreshToken, *refreshToken);
    // QSettings may put off writing; sync forces it now, so that status() can report a failed
    // write.
    file.sync();
    if (file.status() != QSettings::NoError) {
        *error = QStringLiteral("%1 に選んだ取り込み元を保存できませんでした。")
                     .arg(ImporterSettings::FilePath());
        return false;
    }
    return true;
}

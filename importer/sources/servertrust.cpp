/*
 * Keeps one PEM file per host and port, and formats fingerprints. Saving and lookup build the path
 * from the same two helpers, so a certificate saved for one URL is found for any path on that host
 * and port. Nothing is cached: each lookup asks the disk.
 */
#include "importer/sources/servertrust.h"

#include "common/configpaths.h"
#include "common/textfile.h"

#include <QDir>
#include <QFileInfo>
#include <QSslCertificate>
#include <QUrl>

namespace {

QString PinName(const QString& url) {
    const QUrl parsed(url);
    QString host = parsed.host(QUrl::FullyEncoded);
    // A name no file system minds: an IPv6 address's colons become dashes.
    host.replace(u':', u'-');
    return QStringLiteral("%1_%2.pem").arg(host).arg(parsed.port(443));
}

QString PinFolder() {
    return MakerConfigFile(QStringLiteral("PhonebookPull-trust"));
}

} // namespace

QString PinnedCertificateFile(const QString& url) {
    // Without a host, all such addresses would share the name "_443.pem".
    if (QUrl(url).host().isEmpty())
        return QString();
    const QString path = PinFolder() + u'/' + PinName(url);
    return QFileInfo(path).isFile() ? path : QString();
}

bool PinCertificate(const QString& url, const QByteArray& pem, QString* error) {
    QString why;
    // Parsed first, so unreadable data never creates the folder or replaces a kept file.
    if (QSslCertificate::fromData(pem, QSsl::Pem).isEmpty())
        why = QStringLiteral("証明書を読めません");
    else if (!QDir().mkpath(PinFolder()))
        why = QStringLiteral("フォルダ %1 を作れません").arg(PinFolder());
    else if (WritePrivateFile(PinFolder() + u'/' + PinName(url), pem, &why))
        return true;
    *error = QStringLiteral("証明書を保存できませんでした (%1)。").arg(why);
    return false;
}

QString CertificateFingerprint(const QByteArray& pem) {
    // Only the first certificate of the PEM counts.
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(pem, QSsl::Pem);
    if (certificates.isEmpty())
        return QString();
    const QByteArray digest = certificates.first().digest(QCryptographicHash::Sha256).toHex();
    QStringList pairs;
    for (qsizetype i = 0; i < digest.size(); i += 2)
        pairs.append(QString::fromLatin1(digest.mid(i, 2)).toUpper());
    return pairs.join(u':');
}

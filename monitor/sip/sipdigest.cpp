#include "monitor/sip/sipdigest.h"

#include <QCryptographicHash>

QString MD5Hex(const QString& text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

namespace {

QString HA1(const QString& userId, const QString& realm, const QString& password) {
    return MD5Hex(userId + u':' + realm + u':' + password);
}

QString HA2(const QString& method, const QString& uri) {
    return MD5Hex(method + u':' + uri);
}

} // namespace

QString DigestResponse(const QString& userId, const QString& realm, const QString& password,
                       const QString& nonce, const QString& method, const QString& uri) {
    return MD5Hex(HA1(userId, realm, password) + u':' + nonce + u':' + HA2(method, uri));
}

QString DigestResponseQop(const QString& userId, const QString& realm, const QString& password,
                          const QString& nonce, const QString& method, const QString& uri,
                          const QString& clientNonce) {
    return MD5Hex(HA1(userId, realm, password) + u':' + nonce + QStringLiteral(":00000001:") +
                  clientNonce + QStringLiteral(":auth:") + HA2(method, uri));
}

QString GetAuthParam(const QString& name, const QString& text) {
    const qsizetype found = text.indexOf(name);
    if (found < 0)
        return QString();
    const qsizetype p = found + name.size();
    if (p + 2 >= text.size() || text.at(p) != u'=')
        return QString();
    if (text.at(p + 1) == u'"') {
        const qsizetype start = p + 2;
        const qsizetype end = text.indexOf(u'"', start);
        return text.mid(start, end < 0 ? -1 : end - start);
    }
    qsizetype end = p + 1;
    while (end < text.size() && text.at(end) != u' ' && text.at(end) != u',')
        ++end;
    return text.mid(p + 1, end - (p + 1));
}

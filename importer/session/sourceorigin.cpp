#include "importer/session/sourceorigin.h"

#include "common/protect.h"

#include <QFileInfo>

namespace {

const QString kKind = QStringLiteral("kind");

QString Text(const QJsonObject& origin, const char* key) {
    return origin.value(QLatin1String(key)).toString();
}

} // namespace

QJsonObject OriginOf(const ImportRequest& request) {
    switch (request.source) {
    case ContactSource::VCardFile:
        return {{kKind, QStringLiteral("vcard")},
                {QStringLiteral("file"), QFileInfo(request.vcardFile).absoluteFilePath()}};
    case ContactSource::CardDav: {
        QJsonObject origin{{kKind, QStringLiteral("carddav")},
                           {QStringLiteral("server"), request.server.trimmed()},
                           {QStringLiteral("user"), request.user},
                           {QStringLiteral("book"), request.book},
                           {QStringLiteral("bookName"), request.bookName}};
        if (const std::optional<QByteArray> password = ProtectText(request.password))
            origin.insert(QStringLiteral("password"), QString::fromLatin1(password->toBase64()));
        return origin;
    }
    case ContactSource::GoogleSignIn:
        return {{kKind, QStringLiteral("signin")}};
    case ContactSource::GoogleCode:
        break;
    }
    return {{kKind, QStringLiteral("code")}};
}

std::optional<ImportRequest> RequestFromOrigin(const QJsonObject& origin) {
    ImportRequest request;
    const QString kind = Text(origin, "kind");
    if (kind == QStringLiteral("vcard")) {
        request.source = ContactSource::VCardFile;
        request.vcardFile = Text(origin, "file");
    } else if (kind == QStringLiteral("carddav")) {
        request.source = ContactSource::CardDav;
        request.server = Text(origin, "server");
        request.user = Text(origin, "user");
        request.book = Text(origin, "book");
        request.bookName = Text(origin, "bookName");
        request.password =
            UnprotectText(QByteArray::fromBase64(Text(origin, "password").toLatin1()))
                .value_or(QString());
    } else if (kind == QStringLiteral("signin")) {
        request.source = ContactSource::GoogleSignIn;
    } else {
        return std::nullopt;
    }
    return request;
}

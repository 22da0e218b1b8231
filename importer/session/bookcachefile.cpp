/*
 * Keeps one JSON file per user and address book in the user's cache folder, holding the book's
 * URL, a token and the cards. Loading and saving find the file through the same CachePath, so both
 * must be given the same user and URL. A cache that cannot be read simply loads as an empty one.
 */
#include "importer/session/bookcachefile.h"

#include "common/textfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace {

QString CachePath(const QString& user, const QString& bookUrl) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                           QStringLiteral("/BRINDLEAF/PhonebookPull");
    // The line break keeps the pair apart: "ab" with "c" and "a" with "bc" hash differently. 32
    // hex digits keep 128 bits of the hash.
    const QByteArray key =
        QCryptographicHash::hash((user + u'\n' + bookUrl).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    return folder + u'/' + QString::fromLatin1(key) + QStringLiteral(".json");
}

} // namespace

BookCache LoadBookCache(const QString& user, const QString& bookUrl) {
    QByteArray bytes;
    if (!ReadWholeFile(CachePath(user, bookUrl), &bytes))
        return {};
    const QJsonObject json = QJsonDocument::fromJson(bytes).object();
    // Broken JSON gives an empty object, whose missing "book" reads as an empty string and so
    // fails this comparison as well.
    if (json.value(QStringLiteral("book")).toString() != bookUrl)
        return {};
    BookCache cache{json.value(QStringLiteral("token")).toString(), {}};
    const QJsonObject cards = json.value(QStringLiteral("cards")).toObject();
    for (auto it = cards.begin(); it != cards.end(); ++it)
        cache.cards.insert(it.key(), it.value().toString().toUtf8());
    return cache;
}

bool SaveBookCache(const QString& user, const QString& bookUrl, const BookCache& cache) {
    QJsonObject cards;
    for (auto it = cache.cards.cbegin(); it != cache.cards.cend(); ++it)
        cards.insert(it.key(), QString::fromUtf8(it.value()));
    const QString path = CachePath(user, bookUrl);
    // mkpath also succeeds when the folder already exists; if it fails, no write is tried.
    return QDir().mkpath(QFileInfo(path).path()) &&
           WritePrivateFile(path, QJsonDocument(QJsonObject{{QStringLiteral("book"), bookUrl},
                                                            {QStringLiteral("token"), cache.token},
                                                            {QStringLiteral("cards"), cards}})
                                      .toJson(QJsonDocument::Compact));
}

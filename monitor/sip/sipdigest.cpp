/*
 * Reads digest challenges and computes the answers to them, keeping no state between calls.
 * SplitChallenges cuts a header value into schemes with their parameters, ToDigest turns one with
 * the Digest scheme into a DigestChallenge, and the two public readers differ in which of these
 * they accept. The answers are nested hashes: one over the account and one over the request are
 * joined with the nonce as hexadecimal text and hashed again.
 */
#include "monitor/sip/sipdigest.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <array>

// The outer hashes take this result as text, so the letter case matters: upper-case digits would
// give another response.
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

// The challenges of a value, each as its scheme and its name=value parameters, in order.
struct Challenge {
    QString scheme;
    QList<std::pair<QString, QString>> params;
};

// The value Digest realm="a, b", qop="auth" gives one challenge with two parameters; the comma
// inside the quotes splits nothing, because a quoted value is consumed whole.
QList<Challenge> SplitChallenges(const QString& value) {
    QList<Challenge> challenges;
    qsizetype i = 0;
    const qsizetype n = value.size();
    // Commas count as blanks, so those between parameters, those between challenges and empty list
    // elements are passed over alike.
    auto skipBlanks = [&] {
        while (i < n && (value.at(i) == u' ' || value.at(i) == u'\t' || value.at(i) == u','))
            ++i;
    };
    while (true) {
        skipBlanks();
        if (i >= n)
            break;
        // A token: a parameter name when "=" follows, else the scheme of a new challenge.
        const qsizetype start = i;
        while (i < n && value.at(i) != u' ' && value.at(i) != u'\t' && value.at(i) != u'=' &&
               value.at(i) != u',')
            ++i;
        const QString token = value.mid(start, i - start);
        qsizetype j = i;
        while (j < n && (value.at(j) == u' ' || value.at(j) == u'\t'))
            ++j;
        // Looking ahead with j lets "realm = x" count as a parameter, while i stays at the token's
        // end for the next round when the token was a scheme.
        if (j >= n || value.at(j) != u'=') {
            challenges.append({token, {}});
            continue;
        }
        i = j + 1;
        while (i < n && (value.at(i) == u' ' || value.at(i) == u'\t'))
            ++i;
        QString param;
        if (i < n && value.at(i) == u'"') {
            // Without a closing quote the rest of the value is taken and i ends at n + 1, so the
            // end test above must be i >= n, not equality.
            for (++i; i < n && value.at(i) != u'"'; ++i) {
                if (value.at(i) == u'\\' && i + 1 < n)
                    ++i;
                param += value.at(i);
            }
            ++i; // the closing quote
        } else {
            const qsizetype from = i;
            while (i < n && value.at(i) != u',' && value.at(i) != u' ' && value.at(i) != u'\t')
                ++i;
            param = value.mid(from, i - from);
        }
        if (challenges.isEmpty())
            challenges.append({QString(), {}}); // parameters without a scheme: not a challenge
        // Lower-cased here because ToDigest compares the names exactly.
        challenges.last().params.append({token.toLower(), param});
    }
    return challenges;
}

std::optional<DigestChallenge> ToDigest(const Challenge& c) {
    if (c.scheme.compare(QLatin1String("Digest"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    DigestChallenge d;
    // Unknown names are passed over; of a repeated name the last value wins, except that qop
    // options add up.
    for (const auto& [name, value] : c.params) {
        if (name == QLatin1String("realm"))
            d.realm = value;
        else if (name == QLatin1String("nonce"))
            d.nonce = value;
        else if (name == QLatin1String("domain"))
            d.domain = value;
        else if (name == QLatin1String("algorithm"))
            d.algorithm = value;
        else if (name == QLatin1String("opaque"))
            d.opaque = value;
        else if (name == QLatin1String("stale"))
            d.stale = value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        else if (name == QLatin1String("qop"))
            for (const QString& option : value.split(u',', Qt::SkipEmptyParts))
                d.qop.append(option.trimmed());
    }
    return d;
}

} // namespace

QString DigestResponse(const QString& userId, const QString& realm, const QString& password,
                       const QString& nonce, const QString& method, const QString& uri) {
    return MD5Hex(HA1(userId, realm, password) + u':' + nonce + u':' + HA2(method, uri));
}

QString DigestResponseQop(const QString& userId, const QString& realm, const QString& password,
                          const QString& nonce, const QString& method, const QString& uri,
                          const QString& clientNonce, const QString& nonceCount) {
    // The nonce count and client nonce are hashed as given, so the request must carry the very
    // same text.
    return MD5Hex(HA1(userId, realm, password) + u':' + nonce + u':' + nonceCount + u':' +
                  clientNonce + QStringLiteral(":auth:") + HA2(method, uri));
}

QString NewClientNonce() {
    std::array<quint32, 4> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words)).toHex());
}

// The whole name has to match, so "MD5-sess" and "SHA-256" are refused.
bool DigestChallenge::IsMd5() const {
    return algorithm.isEmpty() || algorithm.compare(QLatin1String("MD5"), Qt::CaseInsensitive) == 0;
}

std::optional<DigestChallenge> ParseDigestChallenge(const QString& value) {
    for (const Challenge& c : SplitChallenges(value))
        if (auto digest = ToDigest(c))
            return digest;
    return std::nullopt;
}

// Unlike ParseDigestChallenge, this passes over Digest challenges of other algorithms: SHA-256
// followed by MD5 gives the MD5 one.
std::optional<DigestChallenge> ChooseChallenge(const QStringList& values) {
    for (const QString& value : values)
        for (const Challenge& c : SplitChallenges(value))
            if (auto digest = ToDigest(c); digest && digest->IsMd5())
                return digest;
    return std::nullopt;
}

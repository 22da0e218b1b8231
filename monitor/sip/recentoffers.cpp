/*
 * Tells a repeated call offer from a new one by its key. SeenBefore loads the stored offers on its
 * first call, drops the expired ones and remembers an unknown key; Persist writes the result out.
 * The list, the key counts and the stored text describe the same offers, so Append and Forget
 * change all three together.
 */
#include "monitor/sip/recentoffers.h"

#include "monitor/sip/sipdigest.h"

#include "common/clock.h"

#include <utility>

RecentOffers::RecentOffers(OfferMemory& memory, Clocks clocks)
    : memory_(memory), clocks_(std::move(clocks)) {
    if (!clocks_.monotonic)
        clocks_.monotonic = MonotonicMs;
    if (!clocks_.wall)
        clocks_.wall = WallMs;
}

QString RecentOffers::Key(const SipMessage& offer, const QString& text) {
    const QString callId = offer.Header(QStringLiteral("Call-ID"));
    if (callId.isEmpty())
        return QStringLiteral("text ") + MD5Hex(text);
    // A Call-ID is the sender's own text, of any length: a long one is kept by its digest, so
    // that a flood of them holds memory and the stored settings to a few bytes an offer.
    const QString id =
        callId.size() > kLongestCallId ? QStringLiteral("digest ") + MD5Hex(callId) : callId;
    return id + u' ' + QString::number(offer.CSeqNumber());
}

void RecentOffers::Load() {
    loaded_ = true;
    const QString stored = memory_.Load();
    if (stored.isEmpty())
        return;
    bool ours = true;
    QList<std::pair<QString, qint64>> offers;
    for (const QString& line : stored.split(u'\n', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 when = line.section(u'\t', 0, 0).toLongLong(&ok);
        const QString key = line.section(u'\t', 1);
        if (!ok || key.isEmpty()) {
            ours = false;
            break;
        }
        offers.append({key, when});
    }
    const qint64 now = clocks_.monotonic(), wallNow = clocks_.wall();
    if (!ours) // the last offer as an earlier release kept it: its text
        offers = {{Key(ParseSipMessage(stored), stored), wallNow}};
    // The age by the wall clock is carried over to the monotonic one: an offer seen 10 s ago, with
    // the monotonic clock at 5000, gets -5000 and expires 54 s from now.
    for (const auto& [key, wallWhen] : offers)
        Append(key, now - qMax<qint64>(0, wallNow - wallWhen), qMin(wallWhen, wallNow));
}

void RecentOffers::Append(const QString& key, qint64 when, qint64 wallWhen) {
    offers_.append({key, when});
    ++counts_[key];
    text_ += QString::number(wallWhen) + u'\t' + key + u'\n';
}

void RecentOffers::Forget(qint64 now) {
    while (!offers_.isEmpty() &&
           (now - offers_.first().second > kKeepMs || offers_.size() > kMaxOffers)) {
        const QString key = offers_.takeFirst().first;
        // Loaded lines may repeat a key, so it is forgotten only with its last entry.
        if (--counts_[key] == 0)
            counts_.remove(key);
        text_.remove(0, text_.indexOf(u'\n') + 1);
    }
}

bool RecentOffers::SeenBefore(const QString& key) {
    if (!loaded_)
        Load();
    const qint64 now = clocks_.monotonic();
    Forget(now);
    // A repetition does not renew the time: the 64 s run from the first sight.
    if (counts_.contains(key))
        return true;
    Append(key, now, clocks_.wall());
    Forget(now);
    return false;
}

// Needs a SeenBefore first, which loads the stored offers; otherwise an empty text would replace
// them.
void RecentOffers::Persist() {
    if (offers_.size() <= kMaxStored) {
        memory_.Save(text_);
        return;
    }
    qsizetype start = text_.size() - 1; // the final line break
    for (int lines = 0; lines < kMaxStored && start > 0; ++lines)
        start = text_.lastIndexOf(u'\n', start - 1);
    memory_.Save(text_.mid(start + 1));
}

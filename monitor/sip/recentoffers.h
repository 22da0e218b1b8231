#pragma once

#include "monitor/sip/sipaccount.h"
#include "monitor/sip/sipmessage.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <utility>

// The duplicate memory of call offers: the offers of the last 64 s (the router repeats an
// unanswered INVITE for about 32 s), each by its Call-ID and CSeq, so that two calls ringing at
// once each make one event. Their ages are counted on the monotonic clock, so that a wall clock
// set forward never makes a repetition look new; kept across a restart in an OfferMemory as
// lines "<ms since 1970>\t<key>" (a time ahead of the wall clock, set back meanwhile, counts as
// now); a value left by an earlier release (the whole text of the last offer) is read as that
// offer, seen at the start.
class RecentOffers {
public:
    static constexpr qint64 kKeepMs = 64000;
    // A flood of offers cannot grow it without bound, and a thousand calls ringing at once (each
    // repeated by the router for 32 s) are still told from their repetitions.
    static constexpr int kMaxOffers = 4096;
    // What a restart needs is the last few offers; the settings file keeps no more than these.
    static constexpr int kMaxStored = 256;
    // Longer Call-IDs are kept by their digest (a router's are a few dozen characters).
    static constexpr qsizetype kLongestCallId = 128;

    // The clocks it reads (tests give their own).
    struct Clocks {
        std::function<qint64()> monotonic; // ms, never stepped
        std::function<qint64()> wall;      // ms since 1970
    };
    explicit RecentOffers(OfferMemory& memory, Clocks clocks = {});

    // The offer's key: its Call-ID and CSeq number; an offer without a Call-ID by its text.
    static QString Key(const SipMessage& offer, const QString& text);

    // True when the offer was seen in the last kKeepMs; else it is remembered now, in memory.
    bool SeenBefore(const QString& key);
    // Saves what is remembered (the newest kMaxStored offers). Called once the offer was handled: a
    // process killed before that handles the router's repetition after its restart instead of
    // taking it for a repeat.
    void Persist();

private:
    void Load();
    void Forget(qint64 now);
    void Append(const QString& key, qint64 when, qint64 wallWhen);

    OfferMemory& memory_;
    Clocks clocks_;
    QList<std::pair<QString, qint64>> offers_; // key, when first seen (monotonic); oldest first
    QHash<QString, int> counts_;               // the keys of offers_, for the lookup
    QString text_;                             // offers_ as stored, kept in step with it
    bool loaded_ = false;
};

#pragma once

#include "common/worker.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

class TGoogleOAuth20;

// What the worker brings back from the provider's feed: whether the token and the feed came,
// the feed, the "Error: " messages said on the way, and whether the user stopped it.
struct FeedFetch {
    bool ok = false;
    bool stopped = false;
    QByteArray feed;
    QStringList messages;
};

// Runs on the worker: a token for the code, unless one is in hand (a code is good for one
// exchange: after a stopped import the token already in hand is used again), then the feed.
// The client's owner leaves it alone until the job is back.
FeedFetch FetchFeed(TGoogleOAuth20* client, const QString& code, QDeadlineTimer deadline,
                    const SerialWorker::StopFlag& stop);

/*
 * Gets a token if needed, then the feed, collecting the client's messages for the session's
 * thread.
 */
#include "importer/session/feedjob.h"

#include "importer/sources/googleoauth.h"

FeedFetch FetchFeed(TGoogleOAuth20* client, const QString& code, QDeadlineTimer deadline,
                    const SerialWorker::StopFlag& stop) {
    FeedFetch result;
    client->SetLimits(deadline, &stop);
    client->SetNotifier([&result](const QString& text) { result.messages.append(text); });
    result.ok = (client->HasAccessToken() || client->GetToken(code)) &&
                client->GetAddressList(&result.feed);
    // The stop flag belongs to this job, so the client, which outlives it, must not keep pointing
    // there.
    client->SetLimits(QDeadlineTimer::Forever, nullptr);
    result.stopped = stop && !result.ok; // a finished import is kept, cancel or not
    return result;
}

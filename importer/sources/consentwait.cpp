/*
 * Runs one wait for a browser sign-in. Start opens a loopback listener, begins an attempt with its
 * redirect address, arms the timer and opens the consent page. The listener's answer and the
 * time-out both end in Answered, which emits Granted or Failed. A non-null receiver_ is what marks
 * a wait as running.
 */
#include "importer/sources/consentwait.h"

#include "common/desktop/openurl.h"
#include "importer/sources/loopbackreceiver.h"

#include <chrono>

ConsentWait::ConsentWait(QObject* parent) : QObject(parent) {
    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this, [this] { Answered(QString(), QString()); });
}

// Defined here because the header only forward-declares LoopbackReceiver, and unique_ptr needs the
// full type to delete it.
ConsentWait::~ConsentWait() = default;

bool ConsentWait::Start(const ImporterSettings& settings, bool* browserOpened, QString* error) {
    Cancel();
    receiver_ = std::make_unique<LoopbackReceiver>();
    if (!receiver_->Listen()) {
        receiver_.reset();
        *error = QStringLiteral("サインインの戻りを受け取るポートを開けませんでした。");
        return false;
    }
    attempt_ = BeginSignIn(settings, receiver_->RedirectUri());
    receiver_->Expect(attempt_.state);
    // Queued: the receiver is deleted by the time its answer is handled.
    connect(receiver_.get(), &LoopbackReceiver::Finished, this, &ConsentWait::Answered,
            Qt::QueuedConnection);
    timeout_.start(std::chrono::seconds(settings.TimeoutSec));
    *browserOpened = OpenUrl(attempt_.consentUrl);
    return true;
}

QUrl ConsentWait::ConsentUrl() const {
    return attempt_.consentUrl;
}

void ConsentWait::Cancel() {
    timeout_.stop();
    receiver_.reset();
}

void ConsentWait::Answered(const QString& code, const QString& error) {
    if (!receiver_)
        return; // cancelled meanwhile
    // The timer passes two empty strings, so that pair means no answer in time.
    const bool timedOut = code.isEmpty() && error.isEmpty();
    // Ends the wait before emitting, so a slot sees Waiting() false and can call Start again.
    Cancel();
    if (!code.isEmpty())
        emit Granted(SignInGrant{QString(), code, attempt_});
    else
        emit Failed(timedOut ? HttpClient::TimedOut() : ConsentRefusedText());
}

#include "importer/session/importsession.h"

#include "importer/export/contactexport.h"
#include "importer/export/feedoutput.h"
#include "importer/session/contactsjob.h"
#include "importer/session/feedjob.h"
#include "importer/session/sessiontexts.h"
#include "importer/sources/consentwait.h"
#include "importer/sources/googleoauth.h"
#include "importer/sources/servertrust.h"

#include <QSettings>
#include <QUrl>

namespace phonebookpull {

ImportSession::ImportSession(ImporterSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), choice_(SourceChoice::Load()) {
    consent_ = new ConsentWait(this);
    connect(consent_, &ConsentWait::Granted, this, &ImportSession::RunSignedIn);
    // SetBusy(false) empties the status line, so it comes before failed, whose advice would
    // otherwise be wiped. The other handlers keep the same order.
    connect(consent_, &ConsentWait::Failed, this, [this](const QString& reason) {
        SetBusy(false);
        emit failed(reason, reason);
    });
    request_ = RequestOf(choice_);
    GOauth = NewFeedClient();
}

ImportSession::~ImportSession() = default;

void ImportSession::Import(const ImportRequest& request) {
    if (busy_)
        return;
    request_ = request;
    Remember();
    if (request.source == ContactSource::GoogleCode)
        ImportFeed();
    else if (request.source == ContactSource::GoogleSignIn)
        ImportSignedIn();
    else
        ReadContacts(false);
}

void ImportSession::FindBooks(const ImportRequest& request) {
    if (busy_)
        return;
    request_ = request;
    Remember();
    ReadContacts(true);
}

// While the browser's answer is awaited there is no job to wait for, so the command ends here.
// Once the worker runs, busy_ stays set until the job's handler comes back and reports how it
// ended.
void ImportSession::Cancel() {
    if (busy_ && consent_->Waiting()) { // nothing runs on the worker yet
        consent_->Cancel();
        SetBusy(false);
        Stopped();
    } else if (busy_) {
        // Needed besides the worker's own stop: SignedInFetched reads it to decide whether a
        // refused token may still open the browser.
        cancelRequested_ = true;
        worker_.Cancel(); // the requests give up within about a second
        emit progress(sessiontext::Stopping());
    }
}

void ImportSession::Abandon() {
    consent_->Cancel();
    if (busy_)
        worker_.Cancel();
}

void ImportSession::ForgetAccount() {
    choice_.signInRefreshToken.clear();
    Save();
    emit signInChanged(false);
    emit progress(sessiontext::AccountForgotten());
}

bool ImportSession::TrustCertificate() {
    QString error;
    if (untrustedCertificate_.isEmpty() ||
        !PinCertificate(untrustedServer_, untrustedCertificate_, &error)) {
        emit failed(error, error);
        return false;
    }
    emit progress(sessiontext::CertificateTrusted(QUrl(untrustedServer_).host()));
    untrustedCertificate_.clear();
    return true;
}

void ImportSession::UseCaFile(const QString& path) {
    settings_.CaFile = path;
    QSettings file(ImporterSettings::FilePath(), QSettings::IniFormat);
    file.setValue(QStringLiteral("CaFile"), path);
    file.sync();
    if (file.status() != QSettings::NoError) // this import uses it all the same
        emit notice(QStringLiteral("%1 に CA ファイル %2 を保存できませんでした。次に取り込むときに"
                                   "はもう一度選んでください。")
                        .arg(ImporterSettings::FilePath(), path));
    untrustedCertificate_.clear();
}

// The settings of the feed are complete and its client is there, or the user is told which
// setting is missing.
bool ImportSession::FeedClientReady() {
    const QString missing = settings_.MissingSetting();
    if (!missing.isEmpty()) {
        emit failed(sessiontext::MissingSetting(missing), QString());
        return false;
    }
    // Refused before the consent page opens, not after the user has signed in there.
    const QString plain = settings_.PlainHttpSetting(false);
    if (!plain.isEmpty()) {
        emit failed(plain, QString());
        return false;
    }
    if (!GOauth)
        GOauth = NewFeedClient();
    return true;
}

std::unique_ptr<TGoogleOAuth20> ImportSession::NewFeedClient() {
    return std::make_unique<TGoogleOAuth20>(settings_,
                                            [this](const QString& text) { emit notice(text); });
}

void ImportSession::RequestFeedConsent() {
    if (busy_ || !FeedClientReady())
        return;
    emit consentPage(ContactSource::GoogleCode, GOauth->AuthorizationUrl());
    emit progress(sessiontext::FeedConsentPage(GOauth->Authorization()));
}

void ImportSession::ImportFeed() {
    if (!FeedClientReady())
        return;
    SetBusy(true);
    // The raw pointer stays valid during the job: GOauth is reset only in Report, after a job has
    // come back, and worker_ is destroyed before GOauth.
    TGoogleOAuth20* client = GOauth.get();
    const QString code = request_.code;
    const QDeadlineTimer deadline = Deadline();
    worker_.Run<FeedFetch>(
        [client, code, deadline](const SerialWorker::StopFlag& stop) {
            return FetchFeed(client, code, deadline, stop);
        },
        [this](const FeedFetch& result) { FeedFetched(result); });
}

void ImportSession::FeedFetched(const FeedFetch& result) {
    SetBusy(false);
    // FetchFeed left a notifier that writes into its own local result, so the session's is put
    // back before the client is used again.
    GOauth->SetNotifier([this](const QString& text) { emit notice(text); });
    if (result.stopped)
        return Stopped(); // the client stays: the user may try again
    if (!result.ok)
        return FeedRefused(result);
    for (const QString& text : result.messages)
        emit notice(text);
    WriteFeed(result.feed);
}

// The client stays after a failure: the user is told what to do and tries again (a token
// already in hand is used again).
void ImportSession::FeedRefused(const FeedFetch& result) {
    const bool refused = GOauth->CodeRefused();
    const QString advice = sessiontext::FeedAdvice(refused);
    QStringList messages = result.messages;
    // The advice joins the last message, so messages A and B appear as A, then B with the advice
    // below it. With no message, the advice reaches the user through failed alone.
    if (!messages.isEmpty())
        messages.last() += QStringLiteral("\n\n") + advice;
    emit failed(QString(), advice);
    if (refused)
        emit codeRefused();
    for (const QString& text : messages)
        emit notice(text);
}

void ImportSession::WriteFeed(const QByteArray& feed) {
    QString error;
    const std::optional<Output> output = FeedOutput(feed, request_.format, &error);
    if (!output) // a parse error keeps the client and its tokens
        emit failed(error, QString());
    else
        Report(*output);
}

void ImportSession::ReadContacts(bool findOnly) {
    const QString missing =
        request_.source == ContactSource::CardDav ? MissingAccountField(request_) : QString();
    if (!missing.isEmpty())
        return emit failed(missing, QString());
    SetBusy(true);
    const FetchLimits limits{Deadline(), nullptr, ReceivedReporter()};
    worker_.Run<ContactFetch>(
        [request = request_, ca = settings_.CaFile, limits,
         findOnly](const SerialWorker::StopFlag& stop) {
            return FetchContacts(request, ca, FetchLimits{limits.deadline, &stop, limits.progress},
                                 findOnly ? FetchScope::BooksOnly : FetchScope::Everything);
        },
        [this, findOnly](const ContactFetch& result) { ContactsFetched(result, findOnly); });
}

// How many contacts came so far: counted on the worker, said on the session's thread.
std::function<void(int)> ImportSession::ReceivedReporter() {
    return [this](int count) {
        // The worker must not emit for the session directly, so the count is queued to the
        // session's thread. Using this as the context drops the call if the session is gone by
        // then.
        QMetaObject::invokeMethod(
            this,
            [this, count] {
                // A queued count can arrive after the job's handler, when it would overwrite the
                // final status.
                if (busy_)
                    emit progress(sessiontext::Received(count));
            },
            Qt::QueuedConnection);
    };
}

void ImportSession::ContactsFetched(const ContactFetch& result, bool findOnly) {
    SetBusy(false);
    if (result.stopped)
        return Stopped();
    if (!result.ok && !result.redirectedTo.isEmpty())
        return emit passwordAsked(result.redirectedTo, result.error);
    const QString fingerprint = CertificateFingerprint(result.untrustedCertificate);
    if (!result.ok && !fingerprint.isEmpty()) {
        untrustedServer_ = result.untrustedServer;
        untrustedCertificate_ = result.untrustedCertificate;
        return emit certificateAsked(QUrl(result.untrustedServer).host(), fingerprint,
                                     result.error);
    }
    if (!result.ok)
        return emit failed(result.error, result.error);
    if (!result.books.isEmpty())
        ShowBooks(result.books);
    Remember();
    if (findOnly || (result.contacts.isEmpty() && result.books.size() > 1))
        emit finished(
            {ImportOutcome::Kind::BooksFound, sessiontext::BooksFound(int(result.books.size()))});
    else
        Report(ContactsOutput(result.contacts, request_.format));
}

void ImportSession::ShowBooks(const QList<CardDavBook>& books) {
    const CardDavBook chosen = ChosenBook(books, request_.book);
    request_.book = chosen.url;
    // A book without a display name is remembered by its address, so there is something to show
    // for it.
    request_.bookName = chosen.displayName.isEmpty() ? chosen.url : chosen.displayName;
    emit booksFound(books, chosen.url);
}

// The browser sign-in: a kept refresh token first, else the consent page in the browser with
// the code coming back to a loopback listener.
void ImportSession::ImportSignedIn() {
    if (!settings_.SignInComplete())
        return emit failed(sessiontext::SignInSettingsIncomplete(), QString());
    const QString plain = settings_.PlainHttpSetting(true);
    if (!plain.isEmpty())
        return emit failed(plain, QString());
    SetBusy(true);
    if (SignedIn())
        RunSignedIn(SignInGrant{choice_.signInRefreshToken, QString(), SignInAttempt()});
    else
        StartConsent();
}

void ImportSession::StartConsent() {
    bool opened = false;
    QString error;
    if (!consent_->Start(settings_, &opened, &error)) {
        SetBusy(false);
        return emit failed(error, QString());
    }
    emit consentPage(ContactSource::GoogleSignIn,
                     consent_->ConsentUrl().toString(QUrl::FullyEncoded));
    emit progress(sessiontext::SignInConsentPage(opened));
}

void ImportSession::RunSignedIn(const SignInGrant& grant) {
    const ImporterSettings settings = settings_;
    const QDeadlineTimer deadline = Deadline();
    worker_.Run<ContactFetch>(
        [settings, grant, deadline,
         progress = ReceivedReporter()](const SerialWorker::StopFlag& stop) {
            return FetchSignedInContacts(settings, grant, FetchLimits{deadline, &stop, progress});
        },
        [this](const ContactFetch& result) { SignedInFetched(result); });
}

void ImportSession::SignedInFetched(const ContactFetch& result) {
    if (result.signInRefused) { // revoked or expired: the kept token goes, consent is asked
        choice_.signInRefreshToken.clear();
        Remember();
        emit signInChanged(false);
        // busy_ is still set, so the consent wait continues the same command. The flag has to be
        // read before SetBusy, which clears it.
        if (!cancelRequested_)
            return StartConsent();
        SetBusy(false); // the user stopped meanwhile: no browser opens
        return Stopped();
    }
    // The new token is saved before the contacts are looked at, so a failed or stopped read does
    // not cost the user the sign-in.
    if (!result.refreshToken.isEmpty()) {
        choice_.signInRefreshToken = result.refreshToken;
        Remember();
    }
    emit signInChanged(SignedIn());
    ContactsFetched(result, false);
}

void ImportSession::Report(Output output) {
    if (request_.format == ListFormat::AddressBook) {
        output.source = SourceOf(request_);
        output.replaceAll = request_.replaceAll;
    }
    const ExportResult result = WriteOutput(output);
    if (result.kind == ExportResult::Kind::Written) {
        GOauth.reset(); // the import is done: its tokens leave memory
        // The window closes on this text: what the next import will miss is said in it.
        emit finished({ImportOutcome::Kind::Written,
                       unsaved_.isEmpty() ? result.text : result.text + u'\n' + unsaved_});
    } else {
        const bool keptOld = result.kind == ExportResult::Kind::KeptOld;
        emit failed(result.text, keptOld ? result.text : QString());
    }
}

// Both directions clear cancelRequested_, so a cancel does not carry over into the next command.
void ImportSession::SetBusy(bool busy) {
    busy_ = busy;
    cancelRequested_ = false;
    emit busyChanged(busy);
    emit progress(busy ? sessiontext::Importing() : QString());
}

void ImportSession::Stopped() {
    emit finished({ImportOutcome::Kind::Stopped, sessiontext::Stopped()});
}

// The command's choice is kept for the next start; the import goes on when it cannot be.
void ImportSession::Remember() {
    // KeepChoice leaves the refresh token alone, so a token changed just before this call is saved
    // along with the request.
    KeepChoice(request_, &choice_);
    Save();
}

void ImportSession::Save() {
    unsaved_.clear();
    if (!choice_.Save(&unsaved_))
        emit progress(unsaved_);
}

QDeadlineTimer ImportSession::Deadline() const {
    // Seconds are widened before the multiplication, so a long time-out does not overflow an int;
    // 60 gives a deadline 60000 ms from now.
    return QDeadlineTimer(qint64(settings_.TimeoutSec) * 1000);
}

} // namespace phonebookpull

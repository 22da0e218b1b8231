#pragma once

#include "common/worker.h"
#include "importer/session/importrequest.h"
#include "importer/session/sourcechoice.h"
#include "importer/sources/carddav.h"
#include "importer/sources/importersettings.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class ConsentWait;
class TGoogleOAuth20;
struct ContactFetch;
struct FeedFetch;
struct Output;
struct SignInGrant;

namespace phonebookpull {

// One PhonebookPull import without any window: the user's commands in, what the user is told
// out as signals. Reading and requests run on the session's worker; the browser sign-in's
// answer is awaited on a loopback listener; the sign-in's refresh token is kept (protected)
// with the remembered choice until it is refused or forgotten. Every command is remembered as
// the choice of the next start. Lives on the thread of whoever drives it.
class ImportSession : public QObject {
    Q_OBJECT
public:
    explicit ImportSession(ImporterSettings settings, QObject* parent = nullptr);
    ~ImportSession() override;

    const ImporterSettings& Settings() const { return settings_; }
    // What was chosen last time (or by the last command), for a window to show.
    const SourceChoice& Remembered() const { return choice_; }
    bool SignedIn() const { return !choice_.signInRefreshToken.isEmpty(); }
    // An import or a search runs, or the browser's answer is awaited.
    bool Busy() const { return busy_; }
    // The provider's feed keeps its client (and tokens) between tries until an import is done.
    bool HasFeedClient() const { return GOauth != nullptr; }

    // Takes the contacts from the request's source and writes the chosen file.
    void Import(const ImportRequest& request);
    // Lists the CardDAV account's address books (booksFound) without importing.
    void FindBooks(const ImportRequest& request);
    // The provider's consent page for the feed, in the browser and as an address to copy.
    void RequestFeedConsent();
    // Stops what runs: the browser's answer is no longer awaited, the requests give up.
    void Cancel();
    // The kept sign-in goes: the next sign-in import asks in the browser again.
    void ForgetAccount();
    // After certificateAsked: the certificate that server presented is trusted for it from now
    // on; false (and why, said as a failure too) when it cannot be kept.
    bool TrustCertificate();
    // After certificateAsked: the CA certificates of the file verify servers from now on
    // (kept in PhonebookPull.conf as CaFile).
    void UseCaFile(const QString& path);
    // The one who drives it goes away: stops listening and stops the requests, saying nothing.
    void Abandon();

signals:
    void busyChanged(bool busy);
    // What the status line says now (empty: nothing).
    void progress(const QString& status);
    // The consent page's address, to copy: the browser may open on another screen, or not at all.
    void consentPage(ContactSource source, const QString& address);
    // The account's address books, and the one now chosen (remembered).
    void booksFound(const QList<CardDavBook>& books, const QString& chosen);
    void signInChanged(bool signedIn);
    // What the provider's feed client said ("Error: …"), or a setting the window chose that
    // could not be kept, for the plain message box.
    void notice(const QString& text);
    // The pasted code was refused: a new one is to be pasted.
    void codeRefused();
    // The CardDAV server sent the command to another server, which asks for a password: it was
    // not sent there. The window asks the user, and runs the command again with that server.
    void passwordAsked(const QString& server, const QString& why);
    // The server's certificate could not be verified: what it presents (its SHA-256
    // fingerprint), for the user to trust it, choose a CA file, or leave it.
    void certificateAsked(const QString& server, const QString& fingerprint, const QString& why);
    void finished(const ImportOutcome& outcome);
    // text: for the error box (empty: none); advice: for the status line (empty: left as it is).
    void failed(const QString& text, const QString& advice);

private:
    void ImportFeed();
    void FeedFetched(const FeedFetch& result);
    void FeedRefused(const FeedFetch& result);
    void WriteFeed(const QByteArray& feed);
    bool FeedClientReady();
    std::unique_ptr<TGoogleOAuth20> NewFeedClient();
    void ReadContacts(bool findOnly);
    std::function<void(int)> ReceivedReporter();
    void ContactsFetched(const ContactFetch& result, bool findOnly);
    void ShowBooks(const QList<CardDavBook>& books);
    void ImportSignedIn();
    void StartConsent();
    void RunSignedIn(const SignInGrant& grant);
    void SignedInFetched(const ContactFetch& result);
    void Report(Output output);
    void SetBusy(bool busy);
    void Stopped();
    void Remember();
    void Save();
    QDeadlineTimer Deadline() const;

    ImporterSettings settings_;
    SourceChoice choice_;
    ImportRequest request_;   // the running (or last) command's
    QString untrustedServer_; // what certificateAsked was about
    QString unsaved_;         // why the choice could not be kept, for the import's result
    QByteArray untrustedCertificate_;
    ConsentWait* consent_ = nullptr;
    std::unique_ptr<TGoogleOAuth20> GOauth;
    bool busy_ = false;
    bool cancelRequested_ = false; // Cancel while the worker runs
    // Declared after the client it uses, so that it ends (and waits for its job) first.
    SerialWorker worker_{QStringLiteral("import")};
};

} // namespace phonebookpull

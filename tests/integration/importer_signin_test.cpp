// PhonebookPull's window signing in with the browser: the provider and the person's browser of
// tests/support/signinpeer.h, the account's address book read over CardDAV.
#include "common/shellopen.h"
#include "importer/session/sourcechoice.h"
#include "importer/sources/contactsource.h"
#include "importer/sources/httpclient.h"
#include "importer/sources/importersettings.h"
#include "importer/sources/loopbackreceiver.h"
#include "importer/sources/signin.h"
#include "testkit/files.h"
#include "testkit/httpsprovider.h"
#include "tests/support/importerwindow.h"
#include "tests/support/signinpeer.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QUrlQuery>
#include <thread>

namespace {

// The sign-in tests: the provider and the person's browser of tests/support/signinpeer.h.
class SignIn : public Sources {
protected:
    // The address book is written one level above the work directory, away from the address files
    // the tests read and compare. It is written before the provider starts, so a test that needs
    // another book can overwrite it between SetUp and StartProvider.
    void SetUp() override {
        cards = QDir(profile.workDir()).filePath("../account.vcf");
        ASSERT_TRUE(WriteFile(cards, kCards));
    }

    // Left for each test to call rather than done in SetUp, because some tests must first replace
    // the cards, refuse the consent or turn the browser off. The mode picks how the provider
    // answers: "norefresh" gives no refresh token and "badclient" refuses the client.
    bool StartProvider(const QString& tokenMode = "ok") { return peer.Start(cards, tokenMode); }
    void Browse(const QUrl& url) { peer.Browse(url); }
    QList<QJsonObject> Requests(const QString& pathStart) const { return peer.Requests(pathStart); }

    QString cards;
    SignInPeer peer;
    // These references are bound to members of peer, so peer has to stay declared above them:
    // members are initialised in order of declaration. A change made through them, such as a
    // shorter TimeoutSec, changes the peer's own object.
    HttpsProvider& provider = peer.provider;
    ImporterSettings& settings = peer.settings;
    QList<QUrl>& opened = peer.opened;
    bool& browse = peer.browse;
    std::vector<std::thread>& browsers = peer.browsers;
};

// Three imports run against one provider, and the counts tell them apart: the browser has opened
// 1, 1 and 2 times after them, while the token requests go from one with a code to a second with
// the kept refresh token.
TEST_F(SignIn, FirstWithConsentThenWithTheKeptTokenThenForgotten) {
    ASSERT_TRUE(StartProvider());
    const QString expected =
        QString::fromUtf16(u"09012345678,\"山田 太郎\"\r\n0311112222,\"山田 太郎\"\r\n");
    {
        // The block destroys this window before the next one opens, so what the second window
        // shows must come from the saved settings and not from live state.
        auto form = Open(settings);
        Choose(*form, 3);
        EXPECT_FALSE(form->ForgetButton->isEnabled()) << "no account yet";
        Import(*form);
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        EXPECT_FALSE(form->isVisible());
    }
    ASSERT_EQ(opened.size(), 1) << "the browser opened on the consent page";
    EXPECT_EQ(ReadFile("address.lst"), expected);

    // PKCE: the challenge went to the consent page, the verifier only with the code.
    const QUrlQuery consent(opened[0]);
    EXPECT_EQ(consent.queryItemValue("code_challenge_method"), "S256");
    EXPECT_TRUE(consent.queryItemValue("redirect_uri").startsWith("http%3A%2F%2F127.0.0.1%3A"));
    const QList<QJsonObject> tokens = Requests("/o/oauth2/token");
    ASSERT_EQ(tokens.size(), 1);
    const QUrlQuery exchange(tokens[0]["body"].toString());
    EXPECT_EQ(exchange.queryItemValue("grant_type"), "authorization_code");
    // The challenge is computed again from the verifier in the token request. Equality with the
    // one on the consent page shows that both steps belong to the same attempt.
    EXPECT_EQ(CodeChallenge(exchange.queryItemValue("code_verifier").toLatin1()),
              consent.queryItemValue("code_challenge").toLatin1());
    // Asserted first because the loop below would pass without checking anything if no CardDAV
    // request had been made.
    ASSERT_FALSE(Requests("/carddav/").isEmpty());
    for (const QJsonObject& dav : Requests("/carddav/"))
        EXPECT_EQ(dav["headers"].toObject()["Authorization"].toString(),
                  QString("Bearer ") + HttpsProvider::kAccessToken);
    const QString conf = ReadFile(ImporterSettings::FilePath());
    EXPECT_TRUE(conf.contains("SignInRefreshToken=")) << "kept for the next update";
    EXPECT_FALSE(conf.contains(HttpsProvider::kRefreshToken)) << "never in the clear";

    // The next update needs no browser: the kept token is used.
    ASSERT_TRUE(WriteFile("address.lst", ""));
    {
        auto form = Open(settings);
        EXPECT_EQ(form->SourceBox->currentIndex(), 3);
        EXPECT_TRUE(form->ForgetButton->isEnabled());
        Import(*form);
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    }
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(ReadFile("address.lst"), expected);
    // The provider's request list keeps growing across imports, so index 0 is still the code
    // exchange and index 1 is the request of the second import.
    const QList<QJsonObject> after = Requests("/o/oauth2/token");
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(QUrlQuery(after[1]["body"].toString()).queryItemValue("grant_type"), "refresh_token");

    // Forgotten: the token leaves the file and the next import asks in the browser again.
    auto form = Open(settings);
    // The click alone must remove the token from the file, before any import runs. The window
    // stays on the sign-in source, so the import below needs no Choose.
    form->ForgetButton->click();
    EXPECT_FALSE(form->ForgetButton->isEnabled());
    EXPECT_FALSE(ReadFile(ImporterSettings::FilePath()).contains("SignInRefreshToken"));
    Import(*form);
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(SignIn, WithoutARefreshTokenEachImportAsksInTheBrowser) {
    ASSERT_TRUE(StartProvider("norefresh"));
    // The round number is also the expected count of opened pages: 1 after the first import, 2
    // after the second. With a token kept by mistake, the second round would find the forget
    // button enabled and the count would stay at 1.
    for (int round = 1; round <= 2; ++round) {
        auto form = Open(settings);
        Choose(*form, 3);
        EXPECT_FALSE(form->ForgetButton->isEnabled());
        Import(*form);
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        EXPECT_EQ(opened.size(), round);
        EXPECT_FALSE(ReadFile(ImporterSettings::FilePath()).contains("SignInRefreshToken"));
    }
    EXPECT_TRUE(ReadFile("address.lst").startsWith("09012345678,"));
}

TEST_F(SignIn, WhenNoBrowserOpensTheAddressIsThereToCopy) {
    ASSERT_TRUE(StartProvider());
    // This handler records the address and reports failure, which sends the window to its fallback
    // of showing the address. Nothing answers the sign-in until the test itself calls Browse.
    SetShellHandlers({[this](const QUrl& url) {
                          opened.append(url);
                          return false; // no browser on this machine
                      },
                      {}});
    auto form = Open(settings);
    Choose(*form, 3);
    // Clicked directly instead of through Import, whose callers check the finished result right
    // after it; here the test has to act while the sign-in is still waiting.
    form->Button1->click();
    ASSERT_TRUE(form->Importing());
    EXPECT_TRUE(form->StatusLabel->text().contains(QString::fromUtf16(u"コピー")));
    ASSERT_TRUE(form->SignInUrlEdit->isVisible());
    ASSERT_TRUE(form->SignInCopyButton->isEnabled());
    form->SignInCopyButton->click();
    const QString copied = QGuiApplication::clipboard()->text();
    // value(0) gives an empty QUrl when nothing was opened, so a missing address fails the
    // comparison instead of reading past the end of the list.
    ASSERT_EQ(QUrl(copied), opened.value(0)) << "the whole address, as the browser would get it";
    Browse(QUrl(copied)); // the person pastes it into a browser elsewhere
    EXPECT_TRUE(WaitUntil([&] { return !form->Importing(); }, 20000));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(ReadFile("address.lst").startsWith("09012345678,"));
}

TEST_F(SignIn, ABookWithoutNumbersKeepsTheOldFile) {
    // Neither card can give a line: the first has a name and no number, the second a number and no
    // name. The second is the one nameless contact counted in the message.
    ASSERT_TRUE(WriteFile(cards, "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:No number\r\nEND:VCARD\r\n"
                                 "BEGIN:VCARD\r\nVERSION:3.0\r\nTEL:0120\r\nEND:VCARD\r\n"));
    ASSERT_TRUE(StartProvider());
    ASSERT_TRUE(WriteFile("address.lst", "0000,old\r\n"));
    // The second round shows that a failed import leaves nothing behind that changes the next one:
    // the same single error, the old file still as it was.
    for (int round = 0; round < 2; ++round) {
        errors.clear();
        auto form = Open(settings);
        Choose(*form, 3);
        Import(*form);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(QString::fromUtf16(u"書き換えませんでした")))
            << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains(QString::fromUtf16(u"名前のない連絡先 1 件")));
        EXPECT_TRUE(form->isVisible());
    }
    EXPECT_EQ(ReadFile("address.lst"), "0000,old\r\n");
    EXPECT_FALSE(QFile::exists("address.lst.bak"));
}

TEST_F(SignIn, AClientTheProviderRefusesKeepsTheSignIn) {
    ASSERT_TRUE(StartProvider("badclient"));
    // Saving a choice by hand puts a kept sign-in in place without a trip through the browser. The
    // window then opens on that source, so the test does not call Choose.
    SourceChoice kept = SourceChoice::Load();
    kept.source = ContactSource::GoogleSignIn;
    kept.signInRefreshToken = HttpsProvider::kRefreshToken;
    QString error;
    ASSERT_TRUE(kept.Save(&error)) << error.toStdString();
    auto form = Open(settings);
    Import(*form);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("ClientSecret")) << errors[0].toStdString();
    EXPECT_TRUE(opened.isEmpty()) << "no consent that would fail the same way";
    // A refused client says nothing about the token, so the token outlives the error and can be
    // used once the setting is right. A refused token is handled differently:
    // RevokedSignInAsksForConsentAgainAndKeepsTheNewOne expects a new consent there.
    EXPECT_EQ(SourceChoice::Load().signInRefreshToken, HttpsProvider::kRefreshToken);
    EXPECT_TRUE(form->ForgetButton->isEnabled());
}

// An address of the sign-in that is not https:// is refused, naming the setting, before the
// browser opens (where the person would type their password) and before anything is sent; a
// kept sign-in read again without the window is refused the same way.
TEST_F(SignIn, PlainHttpAddressesAreRefusedBeforeTheBrowserOpens) {
    ASSERT_TRUE(StartProvider());
    const std::pair<const char*, QString ImporterSettings::*> cases[] = {
        {"SignInAuthorizationEndpoint", &ImporterSettings::SignInAuthorizationEndpoint},
        {"SignInTokenEndpoint", &ImporterSettings::SignInTokenEndpoint},
        {"SignInCardDavUrl", &ImporterSettings::SignInCardDavUrl}};
    for (const auto& [name, member] : cases) {
        SCOPED_TRACE(name);
        // A copy, so that the next case starts again from three good addresses.
        ImporterSettings plain = settings;
        (plain.*member).replace("https://", "http://");
        errors.clear();
        auto form = Open(plain);
        Choose(*form, 3);
        Import(*form);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(
            errors[0].startsWith(QString("設定 %1 は https:// のアドレスにしてください").arg(name)))
            << errors[0].toStdString();
        EXPECT_TRUE(form->isVisible());

        // The same settings go straight to the fetch with a refresh token and an empty attempt,
        // the way a kept sign-in is read with no window to check the addresses first.
        const ContactFetch kept = FetchSignedInContacts(
            plain, SignInGrant{HttpsProvider::kRefreshToken, QString(), SignInAttempt()},
            FetchLimits{QDeadlineTimer(10000), nullptr, {}});
        EXPECT_FALSE(kept.ok);
        EXPECT_TRUE(kept.error.contains(name)) << kept.error.toStdString();
    }
    // Checked after the loop, so these two cover all three settings and both ways in.
    EXPECT_TRUE(opened.isEmpty()) << "no browser";
    EXPECT_TRUE(provider.requests().isEmpty()) << "nothing sent";
}

TEST_F(SignIn, DeclinedConsentIsSaidAndNothingWritten) {
    provider.RefuseConsent();
    ASSERT_TRUE(StartProvider());
    ASSERT_TRUE(WriteFile("address.lst", "0000,old\r\n"));
    auto form = Open(settings);
    Choose(*form, 3);
    Import(*form);
    EXPECT_EQ(errors, QStringList{ConsentRefusedText()});
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Button1->isEnabled());
    EXPECT_EQ(ReadFile("address.lst"), "0000,old\r\n");
    // A declined consent brings no code back, so there is nothing to exchange and the token
    // endpoint must not be asked.
    EXPECT_TRUE(Requests("/o/oauth2/token").isEmpty());
}

TEST_F(SignIn, CancelWhileTheBrowserIsOpenStopsListening) {
    browse = false; // the person never comes back from the browser
    ASSERT_TRUE(StartProvider());
    auto form = Open(settings);
    Choose(*form, 3);
    form->Button1->click();
    ASSERT_TRUE(form->Importing());
    ASSERT_EQ(opened.size(), 1);
    form->Button2->click();
    // Checked without waiting: the cancel has to take effect within the click itself.
    EXPECT_FALSE(form->Importing());
    EXPECT_EQ(form->StatusLabel->text(), QString::fromUtf16(u"取り込みを中止しました"));
    EXPECT_TRUE(form->isVisible());
    // A late answer finds no listener.
    Browse(opened[0]);
    // Joining makes sure the late request is over before the checks below. The thread is then
    // taken off the list, since a std::thread can be joined only once.
    browsers.back().join();
    browsers.pop_back();
    // Gives the window time to act on the late answer if it were still listening; without it the
    // checks could pass too early.
    SpinEvents(200);
    EXPECT_FALSE(QFile::exists("address.lst"));
    EXPECT_TRUE(Requests("/o/oauth2/token").isEmpty());
}

TEST_F(SignIn, RevokedSignInAsksForConsentAgainAndKeepsTheNewOne) {
    ASSERT_TRUE(StartProvider());
    SourceChoice kept = SourceChoice::Load();
    kept.source = ContactSource::GoogleSignIn;
    // Any value other than the provider's own refresh token will do: the refresh is refused, and
    // the window goes on to the consent page within the same import.
    kept.signInRefreshToken = "1/revoked-by-the-user";
    QString error;
    ASSERT_TRUE(kept.Save(&error)) << error.toStdString();
    auto form = Open(settings);
    EXPECT_TRUE(form->ForgetButton->isEnabled());
    Import(*form);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(opened.size(), 1) << "the browser asked once the kept sign-in was refused";
    EXPECT_TRUE(ReadFile("address.lst").startsWith("09012345678,"));
    const QList<QJsonObject> tokens = Requests("/o/oauth2/token");
    // The order matters: the kept token is tried first, and the code exchange follows its refusal.
    // The token saved at the end is the new one, not the revoked one.
    ASSERT_EQ(tokens.size(), 2);
    EXPECT_EQ(QUrlQuery(tokens[0]["body"].toString()).queryItemValue("grant_type"),
              "refresh_token");
    EXPECT_EQ(QUrlQuery(tokens[1]["body"].toString()).queryItemValue("grant_type"),
              "authorization_code");
    EXPECT_EQ(SourceChoice::Load().signInRefreshToken, HttpsProvider::kRefreshToken);
}

TEST_F(SignIn, NoAnswerFromTheBrowserEndsWithTheTimeOut) {
    browse = false;
    ASSERT_TRUE(StartProvider());
    // Must be set before Open, which is given these settings. One second keeps the wait short, as
    // no answer will come.
    settings.TimeoutSec = 1;
    auto form = Open(settings);
    Choose(*form, 3);
    Import(*form);
    EXPECT_EQ(errors, QStringList{HttpClient::TimedOut()});
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Button1->isEnabled());
    // The listener is gone with the time-out.
    Browse(opened.value(0));
    browsers.back().join();
    browsers.pop_back();
    SpinEvents(200);
    // Still the one time-out error: the late answer adds no second one.
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(Requests("/o/oauth2/token").isEmpty());
}

TEST_F(SignIn, ProviderRefusesACodeWithTheWrongVerifier) {
    ASSERT_TRUE(StartProvider());
    // The pass with the right verifier is the control: it shows that the refusal in the first pass
    // comes from the swapped verifier and not from the rest of the setup.
    for (const bool tampered : {true, false}) {
        LoopbackReceiver receiver;
        ASSERT_TRUE(receiver.Listen());
        // The receiver must be listening first, because the redirect address carries its port. The
        // state is handed over before the browser starts, so that the answer can be matched to
        // this attempt.
        SignInAttempt attempt = BeginSignIn(settings, receiver.RedirectUri());
        receiver.Expect(attempt.state);
        // Created before Browse, since a spy records only signals sent after it was attached.
        QSignalSpy finished(&receiver, &LoopbackReceiver::Finished);
        Browse(attempt.consentUrl);
        ASSERT_TRUE(WaitUntil([&] { return finished.size() == 1; }, 10000));
        // Swapped after the consent, so the provider already holds the challenge of the first
        // verifier and the new one cannot match it.
        if (tampered)
            attempt.verifier = NewCodeVerifier();
        HttpClient http(settings.CaFile);
        const SignInTokens tokens =
            ExchangeSignInCode(settings, finished[0][0].toString(), attempt, http);
        EXPECT_EQ(tokens.ok, !tampered);
        // The refused flag sets a refusal by the provider apart from other failures, so ok being
        // false would not be enough here.
        EXPECT_EQ(tokens.refused, tampered);
        if (tampered) {
            EXPECT_TRUE(
                tokens.error.contains(QString::fromUtf16(u"サインインが受け付けられません")));
        } else {
            EXPECT_EQ(tokens.accessToken, HttpsProvider::kAccessToken);
        }
    }
}

} // namespace

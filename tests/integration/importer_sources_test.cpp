// PhonebookPull's window with the sources beside the provider's feed: a vCard file and a
// CardDAV account, chosen, remembered and imported through the window's own controls.
#include "common/shellopen.h"
#include "importer/session/sourcechoice.h"
#include "importer/sources/httpclient.h"
#include "importer/sources/importersettings.h"
#include "importer/sources/loopbackreceiver.h"
#include "importer/sources/signin.h"
#include "importer/ui/importform.h"
#include "testkit/files.h"
#include "testkit/httpsprovider.h"
#include "testkit/radicale.h"
#include "testkit/tempprofile.h"
#include "testkit/wait.h"
#include "tests/support/require.h"
#include "tests/support/signinpeer.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <thread>

namespace {

const QByteArray kCards =
    QString::fromUtf16(u"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:山田 太郎\r\n"
                       u"TEL;TYPE=CELL:+81 90-1234-5678\r\nTEL:03-1111-2222\r\nEND:VCARD\r\n"
                       u"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:山田 太郎\r\nTEL:09012345678\r\n"
                       u"END:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nTEL:0120-000-000\r\n"
                       u"END:VCARD\r\n")
        .toUtf8();

class Sources : public ::testing::Test {
protected:
    std::unique_ptr<phonebookpull::TForm1>
    Open(const ImporterSettings& settings = ImporterSettings::Load()) {
        auto form = std::make_unique<phonebookpull::TForm1>(settings);
        form->showMessage = [this](const QString& text) { messages.append(text); };
        form->showError = [this](const QString& text) { errors.append(text); };
        form->chooseVCardFile = [this] { return chosenFile; };
        form->show();
        return form;
    }

    // The user picks the source in the list, as with the mouse.
    static void Choose(phonebookpull::TForm1& form, int source) {
        form.SourceBox->setCurrentIndex(source);
        ASSERT_EQ(form.SourcePages->currentIndex(), source) << "the source's own fields shown";
    }

    static void Import(phonebookpull::TForm1& form) {
        ASSERT_TRUE(form.Button1->isEnabled());
        form.Button1->click();
        EXPECT_TRUE(WaitUntil([&] { return !form.Importing(); }, 20000));
    }

    TempProfile profile;
    QString chosenFile;
    QStringList messages, errors;
};

TEST_F(Sources, VCardFileChosenImportedAndRemembered) {
    chosenFile = QDir(profile.workDir()).filePath("電話帳 2026.vcf");
    ASSERT_TRUE(WriteFile(chosenFile, kCards));
    ASSERT_TRUE(WriteFile("address.lst", "0000,old\r\n"));
    {
        auto form = Open();
        Choose(*form, 1);
        form->BrowseButton->click();
        EXPECT_EQ(form->VCardEdit->text(), chosenFile);
        Import(*form);
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        EXPECT_FALSE(form->isVisible()) << "the window closes after the import";
    }
    EXPECT_EQ(ReadFile("address.lst"),
              QString::fromUtf16(u"09012345678,\"山田 太郎\"\r\n0311112222,\"山田 太郎\"\r\n"));
    EXPECT_EQ(ReadFile("address.lst.bak"), "0000,old\r\n");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0],
              QString::fromUtf16(u"address.lst に 1 件の連絡先、2 件の番号を書き込みました。\n"
                                 u"除いたもの: 名前のない連絡先 1 件、同じ名前と番号の重複 1 件。\n"
                                 u"前のファイルは address.lst.bak に残してあります。"));

    // The next start opens on the same source and file.
    auto again = Open();
    EXPECT_EQ(again->SourceBox->currentIndex(), 1);
    EXPECT_EQ(again->SourcePages->currentIndex(), 1);
    EXPECT_EQ(again->VCardEdit->text(), chosenFile);
    messages.clear();
    again->ComboBox1->setCurrentIndex(3);
    Import(*again);
    EXPECT_EQ(ReadFile("address.tsv"),
              QString::fromUtf16(u"09012345678\t山田 太郎\r\n0311112222\t山田 太郎\r\n"));
}

TEST_F(Sources, AFileThatCannotBeUsedIsSaidAndTheWindowStays) {
    ASSERT_TRUE(WriteFile("notes.txt", "just some text\r\n"));
    ASSERT_TRUE(WriteFile("address.lst", "0000,old\r\n"));
    const struct {
        QString path;
        const char16_t* says;
    } cases[] = {
        {QString(), u"vCard ファイルを選んでください"},
        {"missing.vcf", u"missing.vcf を読めません"},
        {"notes.txt", u"notes.txt には連絡先がありません"},
        {".", u"を読めません"},
    };
    for (const auto& c : cases) {
        errors.clear();
        auto form = Open();
        Choose(*form, 1);
        form->VCardEdit->setText(c.path);
        Import(*form);
        ASSERT_EQ(errors.size(), 1) << c.path.toStdString();
        EXPECT_TRUE(errors[0].contains(QString::fromUtf16(c.says))) << errors[0].toStdString();
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(form->Button1->isEnabled()) << "the user may try again";
        EXPECT_EQ(ReadFile("address.lst"), "0000,old\r\n") << "nothing written";
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Sources, CardDavAccountIsRememberedWithThePasswordProtected) {
    {
        auto form = Open();
        Choose(*form, 2);
        for (QLineEdit* edit : {form->ServerEdit, form->UserEdit, form->PasswordEdit})
            edit->clear();
        form->FindBooksButton->click();
        ASSERT_EQ(errors.size(), 1) << "no server given";
        EXPECT_EQ(errors[0], QString::fromUtf16(u"サーバーのアドレスを入れてください。"));
        EXPECT_FALSE(form->Importing());

        errors.clear();
        form->ServerEdit->setText("https://127.0.0.1:1/"); // nothing listens there
        form->UserEdit->setText("taro");
        form->PasswordEdit->setText("app-secret-Pa55");
        form->FindBooksButton->click();
        EXPECT_TRUE(WaitUntil([&] { return !form->Importing(); }, 20000));
        ASSERT_EQ(errors.size(), 1);
        EXPECT_FALSE(errors[0].contains("app-secret-Pa55"));
        EXPECT_TRUE(form->isVisible());
    }
    const QString conf = ReadFile(ImporterSettings::FilePath());
    EXPECT_TRUE(conf.contains("CardDavUser=taro")) << conf.toStdString();
    EXPECT_FALSE(conf.contains("app-secret-Pa55")) << "never in the clear";
    EXPECT_TRUE(conf.contains("CardDavPassword=")) << "kept protected";

    auto again = Open();
    EXPECT_EQ(again->SourceBox->currentIndex(), 2);
    EXPECT_EQ(again->ServerEdit->text(), "https://127.0.0.1:1/");
    EXPECT_EQ(again->PasswordEdit->text(), "app-secret-Pa55");
    EXPECT_EQ(again->PasswordEdit->echoMode(), QLineEdit::Password);
}

// A remembered book belongs to its server and user: typing another one forgets it, so that the
// next import searches the new server instead of sending the new password to the old one.
TEST_F(Sources, TypingAnotherServerOrUserForgetsTheChosenBook) {
    SourceChoice kept;
    kept.source = ContactSource::CardDav;
    kept.cardDavServer = "https://old.example";
    kept.cardDavUser = "taro";
    kept.cardDavBook = "https://old.example/taro/contacts/";
    kept.cardDavBookName = "連絡先";
    QString error;
    ASSERT_TRUE(kept.Save(&error)) << error.toStdString();
    for (const bool server : {true, false}) {
        auto form = Open();
        ASSERT_EQ(form->BookBox->count(), 1);
        QLineEdit* edit = server ? form->ServerEdit : form->UserEdit;
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClicks(edit, "x");
        EXPECT_EQ(form->BookBox->count(), 0) << (server ? "server" : "user");
        EXPECT_TRUE(form->BookBox->currentData().toString().isEmpty());
    }
}

// A server that takes the connection and never answers: the window says how far it got and
// キャンセル ends the wait at once, leaving the window for another try.
TEST_F(Sources, CancelEndsAStalledCardDavRequest) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    auto form = Open();
    Choose(*form, 2);
    form->ServerEdit->setText(QStringLiteral("https://127.0.0.1:%1/").arg(silent.serverPort()));
    form->UserEdit->setText("taro");
    form->PasswordEdit->setText("pw");
    form->Button1->click();
    ASSERT_TRUE(form->Importing());
    EXPECT_FALSE(form->Button1->isEnabled());
    EXPECT_FALSE(form->SourceBox->isEnabled()) << "the source stays as it is while it runs";
    ASSERT_TRUE(WaitUntil([&] { return silent.hasPendingConnections(); }, 10000));
    form->Button2->click();
    EXPECT_TRUE(WaitUntil([&] { return !form->Importing(); }, 5000));
    EXPECT_EQ(form->StatusLabel->text(), QString::fromUtf16(u"取り込みを中止しました"));
    EXPECT_TRUE(errors.isEmpty()) << "a cancel is no error";
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Button1->isEnabled());
}

// A CardDAV account on a real Radicale: books found with 探す, one chosen, read with 取り込み.
TEST_F(Sources, CardDavBookFoundChosenAndImported) {
    RINGWATCH_REQUIRE_PEER(!RadicaleServer::Binary().isEmpty(), "radicale");
    RadicaleServer server;
    QString error;
    ASSERT_TRUE(server.Start("taro", "app-Pa55", &error)) << error.toStdString();
    ASSERT_TRUE(server.CreateAddressBook("private", "個人", &error)) << error.toStdString();
    ASSERT_TRUE(server.CreateAddressBook("work", "仕事", &error)) << error.toStdString();
    ASSERT_TRUE(server.PutCards(
        "work",
        {{"a.vcf", QString::fromUtf16(u"BEGIN:VCARD\r\nVERSION:4.0\r\nUID:a\r\nFN:取引先 一郎\r\n"
                                      u"TEL;VALUE=uri:tel:+81-3-5555-0001\r\nEND:VCARD\r\n")
                       .toUtf8()},
         {"b.vcf", QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:b\r\nFN:Acme\r\n"
                              "TEL:+1 555 0100\r\nEND:VCARD\r\n")}},
        &error))
        << error.toStdString();
    ASSERT_TRUE(server.PutCards("private",
                                {{"p.vcf", QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:p\r\n"
                                                      "FN:Mom\r\nTEL:090\r\nEND:VCARD\r\n")}},
                                &error));
    ImporterSettings settings = ImporterSettings::Load();
    settings.CaFile = server.caFile();
    {
        auto form = Open(settings);
        Choose(*form, 2);
        form->ServerEdit->setText(server.base());
        form->UserEdit->setText("taro");
        form->PasswordEdit->setText("wrong");
        form->FindBooksButton->click();
        EXPECT_TRUE(WaitUntil([&] { return !form->Importing(); }, 20000));
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(QString::fromUtf16(u"パスワードが違います")))
            << errors[0].toStdString();
        EXPECT_EQ(form->BookBox->count(), 0);

        errors.clear();
        form->PasswordEdit->setText("app-Pa55");
        form->FindBooksButton->click();
        EXPECT_TRUE(WaitUntil([&] { return !form->Importing(); }, 20000));
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        ASSERT_EQ(form->BookBox->count(), 2);
        const int work = form->BookBox->findText(QString::fromUtf16(u"仕事"));
        ASSERT_GE(work, 0);
        form->BookBox->setCurrentIndex(work);
        Import(*form);
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        EXPECT_FALSE(form->isVisible());
    }
    const QString lines = ReadFile("address.lst");
    EXPECT_TRUE(lines.contains(QString::fromUtf16(u"0355550001,\"取引先 一郎\"\r\n")))
        << lines.toStdString();
    EXPECT_TRUE(lines.contains("+15550100,Acme\r\n"));
    EXPECT_FALSE(lines.contains("Mom")) << "only the chosen book";
    EXPECT_FALSE(ReadFile(ImporterSettings::FilePath()).contains("app-Pa55"));

    // The next start goes straight to the same book.
    auto again = Open(settings);
    EXPECT_EQ(again->BookBox->currentData().toString(), server.collectionUrl("work"));
    EXPECT_EQ(again->BookBox->currentText(), QString::fromUtf16(u"仕事"));
    again->ComboBox1->setCurrentIndex(2);
    Import(*again);
    EXPECT_EQ(ReadFile("address.csv"), lines);
}

// The sign-in tests: the provider and the person's browser of tests/support/signinpeer.h.
class SignIn : public Sources {
protected:
    void SetUp() override {
        cards = QDir(profile.workDir()).filePath("../account.vcf");
        ASSERT_TRUE(WriteFile(cards, kCards));
    }

    bool StartProvider(const QString& tokenMode = "ok") { return peer.Start(cards, tokenMode); }
    void Browse(const QUrl& url) { peer.Browse(url); }
    QList<QJsonObject> Requests(const QString& pathStart) const { return peer.Requests(pathStart); }

    QString cards;
    SignInPeer peer;
    HttpsProvider& provider = peer.provider;
    ImporterSettings& settings = peer.settings;
    QList<QUrl>& opened = peer.opened;
    bool& browse = peer.browse;
    std::vector<std::thread>& browsers = peer.browsers;
};

TEST_F(SignIn, FirstWithConsentThenWithTheKeptTokenThenForgotten) {
    ASSERT_TRUE(StartProvider());
    const QString expected =
        QString::fromUtf16(u"09012345678,\"山田 太郎\"\r\n0311112222,\"山田 太郎\"\r\n");
    {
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
    EXPECT_EQ(CodeChallenge(exchange.queryItemValue("code_verifier").toLatin1()),
              consent.queryItemValue("code_challenge").toLatin1());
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
    const QList<QJsonObject> after = Requests("/o/oauth2/token");
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(QUrlQuery(after[1]["body"].toString()).queryItemValue("grant_type"), "refresh_token");

    // Forgotten: the token leaves the file and the next import asks in the browser again.
    auto form = Open(settings);
    form->ForgetButton->click();
    EXPECT_FALSE(form->ForgetButton->isEnabled());
    EXPECT_FALSE(ReadFile(ImporterSettings::FilePath()).contains("SignInRefreshToken"));
    Import(*form);
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(SignIn, WithoutARefreshTokenEachImportAsksInTheBrowser) {
    ASSERT_TRUE(StartProvider("norefresh"));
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
    SetShellHandlers({[this](const QUrl& url) {
                          opened.append(url);
                          return false; // no browser on this machine
                      },
                      {}});
    auto form = Open(settings);
    Choose(*form, 3);
    form->Button1->click();
    ASSERT_TRUE(form->Importing());
    EXPECT_TRUE(form->StatusLabel->text().contains(QString::fromUtf16(u"コピー")));
    ASSERT_TRUE(form->SignInUrlEdit->isVisible());
    ASSERT_TRUE(form->SignInCopyButton->isEnabled());
    form->SignInCopyButton->click();
    const QString copied = QGuiApplication::clipboard()->text();
    ASSERT_EQ(QUrl(copied), opened.value(0)) << "the whole address, as the browser would get it";
    Browse(QUrl(copied)); // the person pastes it into a browser elsewhere
    EXPECT_TRUE(WaitUntil([&] { return !form->Importing(); }, 20000));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(ReadFile("address.lst").startsWith("09012345678,"));
}

TEST_F(SignIn, ABookWithoutNumbersKeepsTheOldFile) {
    ASSERT_TRUE(WriteFile(cards, "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:No number\r\nEND:VCARD\r\n"
                                 "BEGIN:VCARD\r\nVERSION:3.0\r\nTEL:0120\r\nEND:VCARD\r\n"));
    ASSERT_TRUE(StartProvider());
    ASSERT_TRUE(WriteFile("address.lst", "0000,old\r\n"));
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
    EXPECT_EQ(SourceChoice::Load().signInRefreshToken, HttpsProvider::kRefreshToken);
    EXPECT_TRUE(form->ForgetButton->isEnabled());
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
    EXPECT_FALSE(form->Importing());
    EXPECT_EQ(form->StatusLabel->text(), QString::fromUtf16(u"取り込みを中止しました"));
    EXPECT_TRUE(form->isVisible());
    // A late answer finds no listener.
    Browse(opened[0]);
    browsers.back().join();
    browsers.pop_back();
    SpinEvents(200);
    EXPECT_FALSE(QFile::exists("address.lst"));
    EXPECT_TRUE(Requests("/o/oauth2/token").isEmpty());
}

TEST_F(SignIn, RevokedSignInAsksForConsentAgainAndKeepsTheNewOne) {
    ASSERT_TRUE(StartProvider());
    SourceChoice kept = SourceChoice::Load();
    kept.source = ContactSource::GoogleSignIn;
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
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(Requests("/o/oauth2/token").isEmpty());
}

TEST_F(SignIn, ProviderRefusesACodeWithTheWrongVerifier) {
    ASSERT_TRUE(StartProvider());
    for (const bool tampered : {true, false}) {
        LoopbackReceiver receiver;
        ASSERT_TRUE(receiver.Listen());
        SignInAttempt attempt = BeginSignIn(settings, receiver.RedirectUri());
        receiver.Expect(attempt.state);
        QSignalSpy finished(&receiver, &LoopbackReceiver::Finished);
        Browse(attempt.consentUrl);
        ASSERT_TRUE(WaitUntil([&] { return finished.size() == 1; }, 10000));
        if (tampered)
            attempt.verifier = NewCodeVerifier();
        HttpClient http(settings.CaFile);
        const SignInTokens tokens =
            ExchangeSignInCode(settings, finished[0][0].toString(), attempt, http);
        EXPECT_EQ(tokens.ok, !tampered);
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

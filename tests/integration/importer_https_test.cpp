// PhonebookPull's whole import against a local HTTPS provider with a CA the test makes.
#include "common/shellopen.h"
#include "importer/export/backups.h"
#include "importer/sources/feedmodel.h"
#include "importer/sources/googleoauth.h"
#include "importer/ui/importform.h"
#include "testkit/httpsprovider.h"
#include "testkit/smtppeer.h"
#include "testkit/tempprofile.h"
#include "testkit/wait.h"
#include "tests/support/require.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Drives the import window and its OAuth client against a provider on this machine, and checks
// what the user is told, which files appear and what went over the wire. A test starts the
// provider through the fixture, which points the settings at it, then presses the window's button
// and waits for the worker to finish. The window's messages and errors land in two lists in the
// fixture, and the provider keeps the requests it received. Settings a test wants different must
// be changed after the provider is started, which overwrites most of them, and before the window
// is built from them.
QString Fixture(const char* name) {
    return QString(RINGWATCH_FIXTURES) + "/" + name;
}

// A file that cannot be opened reads as "<missing>", not as empty bytes, so a test can tell an
// empty output file from one that was never written. EmptyFeedGivesAnEmptyFile depends on that
// difference. Relative names are looked up in the current directory.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Used both for the settings and in the expected request bodies and consent address, so the two
// sides cannot drift apart.
const QString kClientId =
    "123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com";

class Import : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_AIOSMTPD(); } // Debian's python3 serves the provider

    // The mode picks how the provider behaves, such as refusing a code or never answering. A
    // failed start is recorded here with its reason, and is also returned so the caller's
    // ASSERT_TRUE can end the test before it waits on a provider that is not there.
    bool StartProvider(const QString& feed = Fixture("contacts-feed.xml"),
                       const QString& mode = "ok") {
        QString error;
        const bool ok = provider.Start(feed, mode, &error);
        EXPECT_TRUE(ok) << error.toStdString();
        // The addresses are built from base() only after Start has run.
        settings.AuthorizationEndpoint = provider.base() + "/o/oauth2/auth";
        settings.TokenEndpoint = provider.base() + "/o/oauth2/token";
        settings.ClientId = kClientId;
        settings.ClientSecret = "AbCdEfGhIjKlMnOpQrStUvWx";
        settings.ContactsScope = "https://www.google.com/m8/feeds";
        settings.ContactsFeedUrl =
            provider.base() + "/m8/feeds/contacts/default/full?max-results=999";
        // The provider's certificate comes from a CA made for the test, so the client must be
        // given that CA. With a different one the connection fails before a request is sent, as
        // CertificateFromAnotherAuthorityFails shows.
        settings.CaFile = provider.caFile();
        return ok;
    }

    // Starts the import through the window's button with the chosen format.
    std::unique_ptr<phonebookpull::TForm1> StartImport(int format, const QString& code = "4/code") {
        // The window receives the settings here, so a test adjusts them before calling this.
        auto form = std::make_unique<phonebookpull::TForm1>(settings);
        // Both handlers hold a pointer to the fixture. The window is returned to the test body and
        // destroyed there, before the fixture and its lists go away.
        form->showMessage = [this](const QString& text) { messages.append(text); };
        form->showError = [this](const QString& text) { errors.append(text); };
        form->show();
        form->SourceBox->setCurrentIndex(0);
        form->CodeEdit->setText(code);
        form->ComboBox1->setCurrentIndex(format);
        // On return the import may still be running, or may already have been refused because of a
        // setting. Callers that need the result wait for Importing() to turn false.
        form->Button1->click();
        return form;
    }

    // The whole import: started, and waited for (its requests run on a worker).
    std::unique_ptr<phonebookpull::TForm1> RunImport(int format, const QString& code = "4/code") {
        auto form = StartImport(format, code);
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(WaitUntil([&] { return !form->Importing(); }, 30000));
        return form;
    }

    // Declared first, so it is set up before the provider and the settings and is torn down after
    // them.
    TempProfile profile;
    HttpsProvider provider;
    ImporterSettings settings;
    // Which list a text lands in matters. Success reports and failures of the token request arrive
    // as messages, the latter starting with "Error: ". Refused settings, an unreadable feed and an
    // unwritable output arrive as errors.
    QStringList messages, errors;
};

TEST_F(Import, AddressBookFromTheFeed) {
    ASSERT_TRUE(StartProvider());
    // The blanks around and inside the code are deliberate: the body checked below must carry the
    // code exactly as it was typed, as "code= 4/abc def &".
    const auto form = RunImport(0, " 4/abc def ");
    EXPECT_EQ(messages, QStringList{"address.lst に 5 件書き込みました。"});
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_FALSE(form->isVisible()) << "the window closes after the import";
    EXPECT_FALSE(form->HasClient());
    // One line is written per number, so 山田 太郎 with two numbers gives two lines. Names holding an
    // ASCII space or a comma are quoted; the full-width name and the one made of an ideographic
    // space are not.
    EXPECT_EQ(ReadAll("address.lst"),
              QString("0312345678,\"山田 太郎\"\r\n09011112222,\"山田 太郎\"\r\n"
                      "0355556666,\"佐藤, 花子\"\r\n03&amp;1234,ＡＢＣ商事\r\n0120000000,　\r\n")
                  .toUtf8());

    // Exactly two requests are expected, in this order: the code is exchanged for a token, then
    // the feed is read with it.
    const QList<QJsonObject> requests = provider.requests();
    ASSERT_EQ(requests.size(), 2);
    const QJsonObject token = requests[0];
    EXPECT_EQ(token["method"].toString(), "POST");
    EXPECT_EQ(token["version"].toString(), "HTTP/1.1");
    EXPECT_EQ(token["headers"].toObject()["Content-Type"].toString(),
              "application/x-www-form-urlencoded");
    EXPECT_EQ(token["body"].toString(),
              "client_id=" + kClientId +
                  "&client_secret=AbCdEfGhIjKlMnOpQrStUvWx&code= 4/abc def "
                  "&redirect_uri=urn:ietf:wg:oauth:2.0:oob&grant_type=authorization_code");
    const QJsonObject feed = requests[1];
    const QJsonObject headers = feed["headers"].toObject();
    EXPECT_EQ(feed["path"].toString(), "/m8/feeds/contacts/default/full?max-results=999");
    // This token was handed out in the answer to the first request, so the header shows that the
    // answer was parsed and carried over.
    EXPECT_EQ(headers["Authorization"].toString(), "OAuth ya29.test-access-token");
    EXPECT_EQ(headers["X-GData-Version"].toString(), "3.0");
    EXPECT_EQ(headers["Content-Type"].toString(), "application/json");
    EXPECT_EQ(headers["Accept"].toString(),
              "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    EXPECT_EQ(headers["User-Agent"].toString(), "Mozilla/3.0 (compatible; Indy Library)");
    EXPECT_EQ(headers["Cookie"].toString(), "provider=1") << "cookies kept between requests";
}

TEST_F(Import, EveryFormat) {
    ASSERT_TRUE(StartProvider());
    // The index picks the output: 0 is address.lst, 1 address.xml, 2 address.csv and 3
    // address.tsv. Each round opens a new window but adds to the same list, so the expected
    // messages follow the order 2, 3, 1.
    for (int format : {2, 3, 1})
        RunImport(format);
    EXPECT_EQ(messages, (QStringList{"address.csv に 5 件書き込みました。",
                                     "address.tsv に 5 件書き込みました。",
                                     "address.xml に 6 件書き込みました。"}));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(
        ReadAll("address.csv").startsWith(QString("0312345678,\"山田 太郎\"\r\n").toUtf8()));
    EXPECT_TRUE(ReadAll("address.tsv").startsWith(QString("0312345678\t山田 太郎\r\n").toUtf8()));
    EXPECT_FALSE(QFile::exists("address.lst")) << "only the chosen file is written";
    QDomDocument saved;
    QString error;
    ASSERT_TRUE(LoadFeedDocument(ReadAll("address.xml"), &saved, &error)) << error.toStdString();
    // The XML export counts feed entries, while the other formats count the lines written. That is
    // why the same feed gives 6 here and 5 there.
    EXPECT_EQ(GetFeed(saved, &error)->Entry().Count(), 6) << "the whole feed, nameless entries too";
    EXPECT_TRUE(ReadAll("address.xml").startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
}

// A feed without entries is a success: the file is created with no bytes in it, and the message
// reports 0.
TEST_F(Import, EmptyFeedGivesAnEmptyFile) {
    ASSERT_TRUE(StartProvider(Fixture("empty-feed.xml")));
    RunImport(0);
    EXPECT_EQ(ReadAll("address.lst"), QByteArray());
    EXPECT_EQ(messages, QStringList{"address.lst に 0 件書き込みました。"});
}

// Calls the OAuth client directly, without a window. Each case starts a provider of its own in the
// mode under test, and the fixture's provider is not started.
TEST_F(Import, ProviderRefusals) {
    const struct {
        const char* mode;
        const char* message;
    } cases[] = {{"http400", "Error: HTTP/1.1 400 Bad Request"},
                 {"array", "Error: トークンの応答が JSON のオブジェクトではありません"},
                 {"notjson", "Error: トークンの応答が JSON ではありません"},
                 {"norefresh", "Error: トークンの応答に refresh_token がありません"}};
    for (const auto& c : cases) {
        HttpsProvider one;
        QString error;
        ASSERT_TRUE(one.Start(Fixture("contacts-feed.xml"), c.mode, &error)) << error.toStdString();
        // A copy for each case, so nothing set for one provider carries over to the next.
        ImporterSettings s = settings;
        s.TokenEndpoint = one.base() + "/o/oauth2/token";
        s.ContactsFeedUrl = one.base() + "/m8/feeds/contacts/default/full";
        s.ClientId = kClientId;
        s.ClientSecret = "x";
        s.CaFile = one.caFile();
        QStringList shown;
        TGoogleOAuth20 client(s, [&](const QString& text) { shown.append(text); });
        EXPECT_FALSE(client.GetToken("4/code")) << c.mode;
        ASSERT_EQ(shown.size(), 1) << c.mode;
        EXPECT_TRUE(shown[0].startsWith(QString::fromUtf8(c.message))) << shown[0].toStdString();
        // In the "norefresh" case the answer has an access token but no refresh token: GetToken
        // returns false, yet HasAccessToken() is true. In the other three cases no token could be
        // read, so it must be false.
        EXPECT_EQ(client.HasAccessToken(), QString(c.mode) == "norefresh")
            << "an access token stored before the failure stays";
        EXPECT_FALSE(shown[0].contains(HttpsProvider::kAccessToken)) << "no token in a message";
    }
}

// A wrong or expired code: the window stays, says what to do, and the right code imports.
TEST_F(Import, RefusedCodeKeepsTheWindowForAnotherTry) {
    // In this mode the provider turns down "4/expired" and accepts "4/good", so one provider
    // serves both tries.
    ASSERT_TRUE(StartProvider(Fixture("contacts-feed.xml"), "code"));
    const QString advice = "コードが正しくないか、期限が切れています。「許可をリクエスト」で新しい"
                           "コードを受け取り、貼り付けてから「取り込み」を押してください。";
    const auto form = RunImport(0, "4/expired");
    EXPECT_EQ(messages, QStringList{"Error: HTTP/1.1 400 Bad Request\n\n" + advice});
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->HasClient());
    EXPECT_EQ(form->StatusLabel->text(), advice);
    EXPECT_FALSE(QFile::exists("address.lst"));

    // The list only grows, so the refusal is cleared before the second try is compared.
    messages.clear();
    form->CodeEdit->setText("4/good");
    ASSERT_TRUE(form->Button1->isEnabled());
    // The same window is pressed again, not a new one, which shows that a refused code leaves it
    // fit for another import.
    form->Button1->click();
    ASSERT_TRUE(WaitUntil([&] { return !form->Importing(); }, 30000));
    EXPECT_EQ(messages, QStringList{"address.lst に 5 件書き込みました。"});
    EXPECT_FALSE(form->isVisible()) << "done: the window closes";
    EXPECT_TRUE(ReadAll("address.lst").startsWith("0312345678,"));
}

// The address book's other lines stay, what it held is kept as a dated copy (a person's own
// address.lst.bak is left alone), and the user is told.
TEST_F(Import, PreviousAddressBookIsKept) {
    ASSERT_TRUE(StartProvider());
    QFile old("address.lst");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // This number is not in the feed, so its line counts as one of the other lines the import must
    // keep.
    old.write("0399999999,前の人\r\n");
    old.close();
    QFile older("address.lst.bak");
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("older\r\n");
    older.close();
    RunImport(0);
    // Only one copy is listed although address.lst.bak exists too: the user's own file is not
    // taken for a dated backup.
    const QStringList copies = DatedBackups("address.lst");
    ASSERT_EQ(copies.size(), 1);
    // The copy's name depends on when the import ran, so the expected text takes it from the file
    // that was found.
    EXPECT_EQ(messages, QStringList{QString("address.lst に 5 件書き込みました。\n"
                                            "ほかの行 1 行はそのまま残しました。\n"
                                            "前のファイルは %1 に残してあります。")
                                        .arg(QFileInfo(copies[0]).fileName())});
    EXPECT_EQ(ReadAll(copies[0]), QString("0399999999,前の人\r\n").toUtf8());
    EXPECT_EQ(ReadAll("address.lst.bak"), "older\r\n");
    // The kept line comes first and the imported lines follow it.
    EXPECT_TRUE(ReadAll("address.lst").startsWith("0399999999,前の人\r\n0312345678,"));
}

TEST_F(Import, RefreshSendsTheRefreshToken) {
    ASSERT_TRUE(StartProvider());
    QStringList shown;
    TGoogleOAuth20 client(settings, [&](const QString& text) { shown.append(text); });
    // Must come first: the refresh token sent below is the one received in the answer to this
    // call.
    ASSERT_TRUE(client.GetToken("4/code"));
    ASSERT_TRUE(client.RefreshToken());
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(provider.requests().last()["body"].toString(),
              "client_id=" + kClientId +
                  "&client_secret=AbCdEfGhIjKlMnOpQrStUvWx&refresh_token=1/test-refresh-token"
                  "&grant_type=refresh_token");
}

TEST_F(Import, CertificateFromAnotherAuthorityFails) {
    ASSERT_TRUE(StartProvider());
    QTemporaryDir otherDir;
    TestCa other;
    QString error;
    ASSERT_TRUE(MakeTestCa(otherDir.path(), &other, &error));
    // Set after StartProvider, which would otherwise put the right CA back. The verification fails
    // during the TLS handshake, so the provider records no request.
    settings.CaFile = other.caFile;
    const auto form = RunImport(0);
    ASSERT_EQ(messages.size(), 1);
    // Only the start and the end are compared, since the text between them describes the TLS
    // failure and is not fixed here.
    EXPECT_TRUE(messages[0].startsWith("Error: トークンを要求できませんでした: "))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].endsWith("もう一度「取り込み」を押してください。"));
    EXPECT_TRUE(form->isVisible()) << "the window stays for another try";
    EXPECT_TRUE(provider.requests().isEmpty()) << "nothing reached the provider";
}

TEST_F(Import, FeedThatIsNotXmlKeepsTheWindowOpen) {
    QTemporaryDir dir;
    QFile bad(dir.filePath("bad.xml"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Neither element is closed. The token step and the download succeed, and the failure comes
    // only when the feed is parsed, hence an error and not a message.
    bad.write("<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry>");
    // Closed before the provider is started, so the buffered text is on disk when the feed is
    // served.
    bad.close();
    ASSERT_TRUE(StartProvider(bad.fileName()));
    const auto form = RunImport(0);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("not well-formed"));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->HasClient());
    EXPECT_FALSE(QFile::exists("address.lst"));
}

TEST_F(Import, OutputThatCannotBeWritten) {
    ASSERT_TRUE(StartProvider());
    // A folder with the output's name makes opening the file fail even for a user whom file
    // permissions would not stop.
    QDir().mkdir("address.lst");
    const auto form = RunImport(0);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(Import, RedirectsAreFollowed) {
    ASSERT_TRUE(StartProvider());
    settings.ContactsFeedUrl = provider.base() + "/redirect";
    RunImport(0);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(ReadAll("address.lst").startsWith("0312345678,"));
}

// An empty setting is caught before the network is used: the error names it, and the provider sees
// no request.
TEST_F(Import, MissingClientSettingIsNamed) {
    ASSERT_TRUE(StartProvider());
    settings.ClientSecret.clear();
    const auto form = RunImport(0);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("ClientSecret"));
    EXPECT_TRUE(provider.requests().isEmpty());
    EXPECT_TRUE(form->isVisible());
}

// The feed's endpoints set to http:// are refused before anything leaves: the client secret, the
// code and the tokens never travel in clear. The window says which setting, and stays.
TEST_F(Import, PlainHttpEndpointsAreRefused) {
    ASSERT_TRUE(StartProvider());
    const ImporterSettings secure = settings;
    for (const char* setting : {"AuthorizationEndpoint", "TokenEndpoint", "ContactsFeedUrl"}) {
        SCOPED_TRACE(setting);
        // Each round starts again from the https settings, so only one endpoint is plain http at a
        // time and the error must name that one.
        settings = secure;
        // A reference, so the replace below edits the setting itself. A name that matches neither
        // comparison falls through to AuthorizationEndpoint, so another entry in the list needs a
        // branch of its own.
        QString& url = QLatin1String(setting) == QLatin1String("TokenEndpoint")
                           ? settings.TokenEndpoint
                       : QLatin1String(setting) == QLatin1String("ContactsFeedUrl")
                           ? settings.ContactsFeedUrl
                           : settings.AuthorizationEndpoint;
        url.replace("https://", "http://");
        messages.clear();
        errors.clear();
        const auto form = RunImport(0);
        ASSERT_EQ(errors.size(), 1) << messages.join('|').toStdString();
        EXPECT_TRUE(errors[0].startsWith(
            QString("設定 %1 は https:// のアドレスにしてください").arg(setting)))
            << errors[0].toStdString();
        EXPECT_TRUE(form->isVisible());
        // The provider is shared by all three rounds and keeps its requests, so an empty list also
        // covers the earlier rounds.
        EXPECT_TRUE(provider.requests().isEmpty()) << "refused before anything leaves";
        EXPECT_FALSE(QFile::exists("address.lst"));
    }
}

// The requests run on a worker: while the provider keeps the window waiting, it says so, stays
// responsive, and キャンセル stops the import; the window stays open for another try.
TEST_F(Import, CancelStopsAnImportThatWaits) {
    ASSERT_TRUE(StartProvider(Fixture("contacts-feed.xml"), "hang"));
    const auto form = StartImport(0);
    // Waits until the request has arrived, so that the cancel meets one in flight and not an
    // import that has yet to send anything.
    ASSERT_TRUE(WaitUntil([&] { return !provider.requests().isEmpty(); }))
        << "the token request reached the provider";
    EXPECT_TRUE(form->Importing());
    EXPECT_FALSE(form->Button1->isEnabled());
    EXPECT_EQ(form->StatusLabel->text(), "取り込み中…（キャンセルで中止します）");
    form->Button2->click();
    // The click only asks the worker to stop; Importing() turns false some time later, and the
    // status and buttons are checked after that.
    ASSERT_TRUE(WaitUntil([&] { return !form->Importing(); }, 10000));
    EXPECT_EQ(form->StatusLabel->text(), "取り込みを中止しました");
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Button1->isEnabled());
    EXPECT_TRUE(form->HasClient());
    EXPECT_TRUE(messages.isEmpty() && errors.isEmpty()) << "a cancel is no error";
    EXPECT_FALSE(QFile::exists("address.lst"));
    form->Button2->click(); // no import now: the button closes the window
    EXPECT_FALSE(form->isVisible());
}

// Closing the window while it imports stops the requests; nothing is shown afterwards.
TEST_F(Import, ClosingTheWindowStopsTheImport) {
    ASSERT_TRUE(StartProvider(Fixture("contacts-feed.xml"), "hang"));
    const auto form = StartImport(0);
    ASSERT_TRUE(WaitUntil([&] { return !provider.requests().isEmpty(); }));
    form->close();
    EXPECT_FALSE(form->isVisible());
    // The window is hidden at once, but the worker may still be ending. Waiting here keeps the
    // window alive until then, so a late message would show up in the lists.
    ASSERT_TRUE(WaitUntil([&] { return !form->Importing(); }, 10000));
    EXPECT_TRUE(messages.isEmpty() && errors.isEmpty());
    EXPECT_FALSE(QFile::exists("address.lst"));
}

// A provider that never answers ends the import at the settings' time-out, with a message.
TEST_F(Import, WholeImportEndsByItsTimeOut) {
    ASSERT_TRUE(StartProvider(Fixture("contacts-feed.xml"), "hang"));
    // One second is far below the limit RunImport waits for, so the import has to end by its own
    // time-out and not by the test giving up.
    settings.TimeoutSec = 1;
    const auto form = RunImport(0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Error: トークンを要求できませんでした: " +
                                       HttpClient::TimedOut() + "\n\n取り込めませんでした。"))
        << messages[0].toStdString();
    EXPECT_TRUE(form->isVisible()) << "the window stays for another try";
    EXPECT_FALSE(QFile::exists("address.lst"));
}

// 許可をリクエスト opens the consent page, and shows its address to copy whether or not a
// browser came up.
TEST_F(Import, ConsentPageAddress) {
    ASSERT_TRUE(StartProvider());
    const QString expected = settings.AuthorizationEndpoint +
                             "?response_type=code&client_id=" + kClientId +
                             "&redirect_uri=urn:ietf:wg:oauth:2.0:oob&scope=https://www.google.com/"
                             "m8/feeds&";
    TGoogleOAuth20 client(settings, [](const QString&) {});
    EXPECT_EQ(client.AuthorizationUrl(), expected);
    // The handler's return value stands for whether a browser came up. The address is shown and
    // can be copied in both rounds; only the status text differs.
    for (const bool browser : {true, false}) {
        std::vector<QUrl> opened;
        // The handler refers to variables that end with this round, so the previous handlers are
        // put back right after the clicks. That happens before the first ASSERT, which could
        // otherwise leave the test with the handler still installed.
        const ShellHandlers previous = SetShellHandlers({[&](const QUrl& url) {
                                                             opened.push_back(url);
                                                             return browser;
                                                         },
                                                         nullptr});
        phonebookpull::TForm1 form(settings);
        form.show();
        EXPECT_FALSE(form.CopyButton->isEnabled()) << "nothing to copy yet";
        form.SpeedButton1->click();
        // A second press opens the page again with the same address.
        form.SpeedButton1->click();
        SetShellHandlers(previous);
        ASSERT_EQ(opened.size(), 2u);
        EXPECT_EQ(opened[0].toString(), expected);
        EXPECT_EQ(opened[1], opened[0]);
        EXPECT_EQ(form.ConsentEdit->text(), expected);
        EXPECT_TRUE(form.ConsentEdit->isReadOnly());
        EXPECT_EQ(form.StatusLabel->text(),
                  browser ? "ブラウザで許可し、表示されたコードを貼り付けてください。"
                          : "ブラウザを開けませんでした。アドレスをコピーしてブラウザで開いて"
                            "ください。");
        ASSERT_TRUE(form.CopyButton->isEnabled());
        // Emptied first, since the clipboard outlives the window and the first round leaves the
        // same address in it, which would let the second round pass without a copy.
        QGuiApplication::clipboard()->clear();
        form.CopyButton->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
        EXPECT_TRUE(form.StatusLabel->text().startsWith("アドレスをコピーしました"));
    }
}

} // namespace

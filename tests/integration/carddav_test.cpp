// PhonebookPull's CardDAV client against Debian's Radicale on 127.0.0.1, over TLS from a CA the
// test makes; a silent loopback socket stands in for a server that never answers.
#include "importer/sources/carddav.h"
#include "testkit/radicale.h"
#include "testkit/wait.h"
#include "tests/support/require.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#define REQUIRE_RADICALE() RINGWATCH_REQUIRE_PEER(!RadicaleServer::Binary().isEmpty(), "radicale")

namespace {

// The one account that the Radicale server is started with. Cases that expect a refusal change a
// single part of it, so a refusal can only come from that part.
const QString kUser = QStringLiteral("hanako");
const QString kPassword = QStringLiteral("app-pass-7Qx2");
// These three texts are compared whole with what the client reports, so a change of wording in the
// client has to be made here too. This one says that the user name or the app password is wrong,
// kNotFound that no address book was found, and kCertificate that the server's certificate could
// not be verified.
const QString kCredentials =
    QStringLiteral("ユーザー名かアプリ パスワードが違います。確かめてからもう一度お試しください。");
const QString kNotFound =
    QStringLiteral("アドレス帳が見つかりません。サーバーのアドレスを確かめてください。");
const QString kCertificate =
    QStringLiteral("サーバーの証明書を確認できません（信頼された認証局の署名がありません）。");

// Seven family names and five given names: as 7 and 5 share no factor, the pairs repeat only after
// 35 contacts, and the number that FullName appends keeps even those apart.
const char* const kFamilies[] = {"山田", "佐藤", "鈴木", "高橋", "田中", "渡辺", "伊藤"};
const char* const kGivens[] = {"太郎", "花子", "一郎", "さくら", "健太"};

// The number becomes part of the given name: FullName(8) takes family 8 % 7 = 1 and given name 8 %
// 5 = 3, which makes "佐藤 さくら8". MakeCard writes the same text into FN, so a test can look for a
// contact by this name.
QString FullName(int i) {
    return QStringLiteral("%1 %2%3")
        .arg(QString::fromUtf8(kFamilies[i % 7]), QString::fromUtf8(kGivens[i % 5]))
        .arg(i);
}

// Gives each contact of these tests a number of its own, with the last group padded to four
// digits: 7 gives 090-1000-0007, 300 gives 090-1003-0300 and 1000 gives 090-1010-1000.
QString Mobile(int i) {
    return QStringLiteral("090-%1-%2").arg(1000 + i / 100).arg(i % 10000, 4, 10, QChar('0'));
}

// A contact as a phone or a web client would store it: vCard 3.0 and 4.0 in turn, several TEL
// each, now and then text the XML reply must escape and a line long enough to be folded.
QByteArray MakeCard(int i, const QString& mobile) {
    const QString family = QString::fromUtf8(kFamilies[i % 7]);
    const QString given = QString::fromUtf8(kGivens[i % 5]) + QString::number(i);
    QString text = "BEGIN:VCARD\r\n";
    // Even numbers become vCard 3.0 with plain phone numbers, odd ones vCard 4.0 with tel: URIs
    // and a quoted TYPE list, so a book of consecutive numbers holds both forms in equal parts.
    if (i % 2 == 0) {
        text += "VERSION:3.0\r\nUID:rw-" + QString::number(i) + "\r\n";
        text += "FN:" + FullName(i) + "\r\nN:" + family + ";" + given + ";;;\r\n";
        text += "TEL;TYPE=CELL:" + mobile + "\r\n";
        text += QStringLiteral("TEL;TYPE=WORK,VOICE:03-5555-%1\r\n").arg(i, 4, 10, QChar('0'));
        text += QStringLiteral("TEL;TYPE=HOME:0120-00-%1\r\n").arg(i, 4, 10, QChar('0'));
    } else {
        // The contact number fills the last twelve digits of the UUID, so every odd card has a
        // valid UID of its own. It depends on i alone: a card made again with another mobile
        // number is still the same contact.
        text += "VERSION:4.0\r\nUID:urn:uuid:00000000-0000-4000-8000-" +
                QStringLiteral("%1").arg(i, 12, 10, QChar('0')) + "\r\n";
        text += "FN:" + FullName(i) + "\r\nN:" + family + ";" + given + ";;;\r\n";
        text += "TEL;VALUE=uri;TYPE=cell:tel:" + mobile + "\r\n";
        text += QStringLiteral("TEL;VALUE=uri;TYPE=\"work,voice\":tel:+81-6-7777-%1\r\n")
                    .arg(i, 4, 10, QChar('0'));
    }
    // Cards 0, 25, 50 and so on, which takes in both versions. The ampersand and angle brackets of
    // ORG would break the XML of the reply if they were not escaped there and unescaped by the
    // client. The NOTE holds 80 characters of three UTF-8 bytes each, 240 bytes in one line, far
    // above the 75 at which vCard lines are folded.
    if (i % 25 == 0) {
        text += "ORG:山田&佐藤 <商事>\r\n";
        text += "NOTE:" + QString(80, QChar(0x3042)) + "\r\n"; // folded when served
    }
    text += "END:VCARD\r\n";
    return text.toUtf8();
}

// Numbers ending in 3 get a name with a space and Japanese letters. Contact 13, which the download
// test deletes, is one of them, so deleting by such a name is covered as well.
QString Resource(int i) {
    // Some resource names need percent-encoding in the hrefs the server sends back.
    return i % 10 == 3 ? QStringLiteral("連絡先 %1.vcf").arg(i) : QStringLiteral("c%1.vcf").arg(i);
}

// Where two card lists (order aside) first differ; empty when they hold the same bytes.
std::string Difference(QList<QByteArray> got, QList<QByteArray> want) {
    // Both lists came in by value, so sorting leaves the caller's lists as they were. Once sorted,
    // equal lists match index by index, and a card that arrives twice shows up as a difference.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    // Has to come before the loop, which uses one index for both lists.
    if (got.size() != want.size())
        return "got " + std::to_string(got.size()) + " cards, want " + std::to_string(want.size());
    for (qsizetype i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return "got\n" + got[i].toStdString() + "\nwant\n" + want[i].toStdString();
    return {};
}

// Gives each test a Radicale server of its own, with no books yet, and an HTTP client that trusts
// that server's CA. Tests fill the server through the testkit, then read it back through the
// client under test.
class CardDav : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first, before anything tries to start the server.
        REQUIRE_RADICALE();
        QString error;
        // A fatal failure here keeps the test body from running, so the tests may use http without
        // checking it. The client is made after the start because it needs the CA file of the
        // running server.
        ASSERT_TRUE(server.Start(kUser, kPassword, &error)) << error.toStdString();
        // Nothing may hang the test: every request ends by this deadline.
        http = std::make_unique<HttpClient>(server.caFile());
        // The clock starts here and not at each request: all requests that a test makes through
        // this client share the 60 seconds. No stop flag is given, so only the deadline can cut a
        // request short.
        http->SetLimits(QDeadlineTimer(60000), nullptr);
    }

    // Makes a new client for each call, on the shared HttpClient. A test passes its own auth to
    // sign in as someone else; left out, it is the account the server was started with.
    CardDavClient Client(const CardDavAuth& auth = {kUser, kPassword, {}}) {
        return CardDavClient(*http, auth);
    }

    // The reference for downloads: the cards as the server itself hands them out, fetched by
    // resource name through the testkit and not through CardDavClient. An error marks the test as
    // failed but still returns the map, so the comparison that follows also reports. The map is
    // ordered by resource name, which need not be the order of a download; Difference therefore
    // sorts.
    QMap<QString, QByteArray> Served(const QString& book, const QStringList& resources) {
        QString error;
        const QMap<QString, QByteArray> served = server.ServedCards(book, resources, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return served;
    }

    // Declared before http, so it is destroyed after it: the client is gone before its server
    // stops.
    RadicaleServer server;
    std::unique_ptr<HttpClient> http;
};

TEST_F(CardDav, DiscoversTheAddressBooksFromWhatTheUserTyped) {
    QString error;
    ASSERT_TRUE(server.CreateAddressBook("contacts", "連絡先", &error)) << error.toStdString();
    // Here the resource name differs from the display name and needs percent-encoding, so mixing
    // up the two, or losing the encoding, would show in the URL checks below.
    ASSERT_TRUE(server.CreateAddressBook("仕事 用", "仕事", &error)) << error.toStdString();
    ASSERT_TRUE(server.CreateCalendar("calendar", "予定", &error)) << error.toStdString();
    const QString port = QString::number(QUrl(server.base()).port());
    // The bare address finds the books through /.well-known/carddav (a 301 to "/" in Radicale).
    const QString typed[] = {server.base(), " localhost:" + port + " ",
                             server.base() + "/" + kUser + "/", server.base() + "/no/such/place"};
    for (const QString& address : typed) {
        SCOPED_TRACE(address.toStdString());
        QList<CardDavBook> books;
        QString why;
        ASSERT_TRUE(Client().Discover(address, &books, &why)) << why.toStdString();
        // The order in which the server lists its books is not part of the test. By code unit 仕
        // (U+4ED5) comes before 連 (U+9023), so 仕事 is books[0].
        std::sort(books.begin(), books.end(), [](const CardDavBook& a, const CardDavBook& b) {
            return a.displayName < b.displayName;
        });
        ASSERT_EQ(books.size(), 2) << "the calendar is no address book";
        EXPECT_EQ(books[0].displayName, "仕事");
        EXPECT_EQ(books[0].url, server.collectionUrl("仕事 用"));
        // Spelled out as well, so that the encoding is checked against fixed text and not only
        // against what the testkit builds.
        EXPECT_TRUE(books[0].url.endsWith("/%E4%BB%95%E4%BA%8B%20%E7%94%A8/"))
            << books[0].url.toStdString();
        EXPECT_EQ(books[1].displayName, "連絡先");
        EXPECT_EQ(books[1].url, server.collectionUrl("contacts"));
    }
}

// Radicale answers /.well-known/carddav with a 301 to "/": the PROPFIND that follows must still
// carry its body, or the server would answer every property (allprop) in place of the one asked.
TEST_F(CardDav, RedirectKeepsTheMethodAndTheBody) {
    // The request is made on HttpClient directly, without CardDavClient, so the header for Basic
    // sign-in is built by hand: user, colon and password in Base64.
    const QList<QByteArray> headers = {"Depth: 0", "Content-Type: application/xml; charset=utf-8",
                                       "Authorization: Basic " +
                                           (kUser + ':' + kPassword).toUtf8().toBase64()};
    const HttpClient::Reply reply =
        http->Request("PROPFIND", server.base() + "/.well-known/carddav", headers,
                      "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:current-user-principal/>"
                      "</d:prop></d:propfind>");
    EXPECT_EQ(reply.status, 207) << reply.statusLine.toStdString();
    EXPECT_EQ(reply.effectiveUrl, server.base() + "/");
    // The principal's href ends in the user's folder followed by a closing tag. Stopping the match
    // at "</" leaves out the tag's namespace prefix, which the server is free to choose.
    EXPECT_TRUE(reply.body.contains("/" + kUser.toUtf8() + "/</")) << reply.body.toStdString();
    // Only current-user-principal was asked for. A resourcetype in the reply would mean that the
    // body was lost on the way and the server fell back to all properties.
    EXPECT_FALSE(reply.body.contains("resourcetype")) << reply.body.toStdString();
    EXPECT_FALSE(reply.certificateRejected);
}

TEST_F(CardDav, DownloadsEveryCardAsTheServerServesIt) {
    QString error;
    ASSERT_TRUE(server.CreateAddressBook("contacts", "連絡先", &error)) << error.toStdString();
    ASSERT_TRUE(server.CreateAddressBook("other", "他", &error)) << error.toStdString();
    const int count = 300;
    QMap<QString, QByteArray> cards;
    QStringList resources;
    for (int i = 0; i < count; ++i) {
        cards.insert(Resource(i), MakeCard(i, Mobile(i)));
        resources.append(Resource(i));
    }
    ASSERT_TRUE(server.PutCards("contacts", cards, &error)) << error.toStdString();
    // A second book with a contact outside the range 0 to 300, so that a card straying in from the
    // wrong book can be told by its name.
    ASSERT_TRUE(server.PutCards("other", {{"x.vcf", MakeCard(1000, Mobile(1000))}}, &error));

    QList<QByteArray> got;
    QList<int> progress;
    ASSERT_TRUE(Client().Download(server.collectionUrl("contacts"), &got, &error,
                                  [&](int received) { progress.append(received); }))
        << error.toStdString();
    QMap<QString, QByteArray> served = Served("contacts", resources);
    ASSERT_EQ(served.size(), count);
    // Compares bytes: the client must undo the XML escaping and change nothing else, neither line
    // ends nor folding.
    EXPECT_EQ(Difference(got, served.values()), "");
    // The served cards are the test's contacts (the server re-folds and reorders lines).
    for (int i = 0; i < count; i += 37) {
        EXPECT_TRUE(served[Resource(i)].contains(("FN:" + FullName(i)).toUtf8()));
        EXPECT_TRUE(served[Resource(i)].contains(Mobile(i).toUtf8()));
    }
    EXPECT_TRUE(served[Resource(25)].contains("ORG:山田&佐藤 <商事>"));
    EXPECT_TRUE(served[Resource(25)].contains("\r\n "))
        << "a long line comes folded, and stays folded";
    // The callback is given the running total of cards, not the size of each portion: it may never
    // fall and has to end at 300.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), count);
    EXPECT_TRUE(std::is_sorted(progress.cbegin(), progress.cend()));

    // One contact changed, one deleted, one added on the server: the next download follows.
    ASSERT_TRUE(server.PutCards("contacts", {{Resource(7), MakeCard(7, "080-9999-0007")}}, &error))
        << error.toStdString();
    ASSERT_TRUE(server.DeleteCard("contacts", Resource(13), &error)) << error.toStdString();
    ASSERT_TRUE(
        server.PutCards("contacts", {{Resource(count), MakeCard(count, Mobile(count))}}, &error));
    resources.removeAll(Resource(13));
    resources.append(Resource(count));
    // got still holds the 300 cards of the first download. The client has to replace them, as
    // appending would give 600 and fail the comparison.
    ASSERT_TRUE(Client().Download(server.collectionUrl("contacts"), &got, &error))
        << error.toStdString();
    served = Served("contacts", resources);
    EXPECT_EQ(Difference(got, served.values()), "");
    // Counts the cards in the current got that contain the text. Where a name is looked up with
    // "\r\n" behind it, the match must end with the contact's number, so 13 is not found in a
    // longer number such as 130.
    const auto having = [&](const QString& text) {
        return std::count_if(got.cbegin(), got.cend(),
                             [&](const QByteArray& card) { return card.contains(text.toUtf8()); });
    };
    EXPECT_EQ(having("080-9999-0007"), 1);
    EXPECT_EQ(having(Mobile(7)), 0);
    EXPECT_EQ(having("FN:" + FullName(13) + "\r\n"), 0);
    EXPECT_EQ(having("FN:" + FullName(count) + "\r\n"), 1);
    EXPECT_EQ(having("FN:" + FullName(1000) + "\r\n"), 0) << "only the chosen book";

    ASSERT_TRUE(Client().Download(server.collectionUrl("other"), &got, &error));
    EXPECT_EQ(Difference(got, Served("other", {"x.vcf"}).values()), "");
}

TEST_F(CardDav, EmptyBookGivesNoCards) {
    QString error;
    ASSERT_TRUE(server.CreateAddressBook("empty", "空", &error)) << error.toStdString();
    // Filled beforehand, so that an empty result proves the client cleared the list and did not
    // merely leave it alone.
    QList<QByteArray> got{"left over"};
    EXPECT_TRUE(Client().Download(server.collectionUrl("empty"), &got, &error))
        << error.toStdString();
    EXPECT_TRUE(got.isEmpty());
}

// Sign-in refusals and places without address books: each tells the user what to check, and
// never repeats the secret.
TEST_F(CardDav, RefusalsSayWhatToCheck) {
    QString error;
    ASSERT_TRUE(server.CreateAddressBook("contacts", "連絡先", &error)) << error.toStdString();
    ASSERT_TRUE(server.PutCards("contacts", {{"a.vcf", MakeCard(1, Mobile(1))}}, &error));
    // Each case goes wrong in one respect. The wrong password is tried on both paths, because
    // Download is given a book's URL and does not depend on a Discover before it. The last case
    // signs in correctly and must therefore speak of the address, not of the password.
    const struct {
        const char* what;
        CardDavAuth auth;
        bool download; // else Discover
        QString url;
        QString message;
    } cases[] = {
        {"wrong password", {kUser, "wrong-pass-1", {}}, false, server.base(), kCredentials},
        {"wrong password",
         {kUser, "wrong-pass-1", {}},
         true,
         server.collectionUrl("contacts"),
         kCredentials},
        {"unknown user", {"taro", kPassword, {}}, false, server.base(), kCredentials},
        {"token the server does not take",
         {{}, {}, "tok-SECRET-42"},
         false,
         server.base(),
         kCredentials},
        {"no such book", {kUser, kPassword, {}}, true, server.collectionUrl("missing"), kNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CardDavClient client = Client(c.auth);
        QString why;
        if (c.download) {
            QList<QByteArray> cards;
            EXPECT_FALSE(client.Download(c.url, &cards, &why));
            EXPECT_TRUE(cards.isEmpty());
        } else {
            QList<CardDavBook> books;
            EXPECT_FALSE(client.Discover(c.url, &books, &why));
            EXPECT_TRUE(books.isEmpty());
        }
        EXPECT_EQ(why, c.message);
        for (const QString& secret : {c.auth.password, c.auth.bearerToken}) {
            // A case uses either a password or a token and leaves the other empty. An empty string
            // is contained in every text, so the check below would fail for it.
            if (!secret.isEmpty()) {
                EXPECT_FALSE(why.contains(secret));
            }
        }
    }
}

TEST_F(CardDav, UserWithoutAddressBooks) {
    QString error;
    // The account is valid and not empty, but a calendar does not count as an address book:
    // Discover has to fail with a message, not succeed with an empty list.
    ASSERT_TRUE(server.CreateCalendar("calendar", "予定", &error)) << error.toStdString();
    QList<CardDavBook> books;
    EXPECT_FALSE(Client().Discover(server.base(), &books, &error));
    EXPECT_EQ(error, kNotFound);
    EXPECT_TRUE(books.isEmpty());
}

TEST_F(CardDav, UntrustedCertificateIsRefused) {
    QTemporaryDir dir;
    TestCa other;
    QString error;
    // A second CA made in the same way as the server's but with its own key: a well-formed
    // authority that did not sign this server's certificate.
    ASSERT_TRUE(MakeTestCa(dir.path(), &other, &error)) << error.toStdString();
    const struct {
        const char* what;
        QString caFile;
    } cases[] = {{"no CA file: the system's, which lacks the test's CA", QString()},
                 {"another authority", other.caFile},
                 {"a CA file that is not there", dir.filePath("missing.crt")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A client of its own for each case, since the CA file is given on construction; the
        // fixture's http would accept the server.
        HttpClient untrusting(c.caFile);
        untrusting.SetLimits(QDeadlineTimer(60000), nullptr);
        QList<CardDavBook> books;
        QString why;
        EXPECT_FALSE(CardDavClient(untrusting, {kUser, kPassword, {}})
                         .Discover(server.base(), &books, &why));
        EXPECT_EQ(why, kCertificate);
        // The same refusal one layer down: the flag tells a rejected certificate from other
        // connection failures, and status 0 says that no HTTP reply was received at all.
        const HttpClient::Reply reply =
            untrusting.Request("PROPFIND", server.base() + "/", {"Depth: 0"}, QByteArray());
        EXPECT_TRUE(reply.certificateRejected) << reply.error.toStdString();
        EXPECT_EQ(reply.status, 0);
    }
}

// A server that takes the connection and never answers: the import's deadline, or the user's
// cancel (the stop flag), ends the wait. The silent socket needs no Radicale.
TEST(CardDavSilentServer, DeadlineOrStopEndsTheWait) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const QString base = QStringLiteral("https://127.0.0.1:%1").arg(silent.serverPort());
    const struct {
        const char* what;
        bool download;
        bool stop; // else the deadline
    } cases[] = {{"discover, deadline", false, false},
                 {"download, deadline", true, false},
                 {"discover, stop", false, true},
                 {"download, stop", true, true}};
    // Keeps the accepted connections open through all cases. If they were closed, the client would
    // see the connection end and could fail for that reason instead of waiting.
    QList<QTcpSocket*> accepted;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HttpClient http;
        std::atomic<bool> stop = false;
        // In the stop cases the deadline of 120 seconds lies far beyond the 20 seconds the test
        // waits below, so only the flag can end the request in time. In the others the flag stays
        // false and 1.5 seconds must do it.
        http.SetLimits(QDeadlineTimer(c.stop ? 120000 : 1500), &stop);
        std::atomic<bool> done = false;
        bool ok = true;
        QString error;
        const int before = int(accepted.size());
        // The request blocks, so it runs in a thread of its own while this one accepts the
        // connection and sets the flag. ok and error are plain variables that the worker writes;
        // they may be read only after join().
        std::thread worker([&] {
            CardDavClient client(http, {kUser, kPassword, {}});
            QList<CardDavBook> books;
            QList<QByteArray> cards;
            ok = c.download ? client.Download(base + "/hanako/contacts/", &cards, &error)
                            : client.Discover(base, &books, &error);
            done = true;
        });
        // Waits for a connection beyond those of earlier cases. Only then is the flag set, so that
        // it interrupts a request already waiting and not one that has yet to begin.
        const bool reached = WaitUntil(
            [&] {
                while (QTcpSocket* socket = silent.nextPendingConnection())
                    accepted.append(socket);
                return int(accepted.size()) > before;
            },
            20000);
        if (c.stop)
            stop = true;
        const bool ended = WaitUntil([&] { return done.load(); }, 20000);
        stop = true; // frees the worker should the deadline have failed
        worker.join();
        EXPECT_TRUE(reached) << "the request reached the silent server";
        EXPECT_TRUE(ended);
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, c.stop ? HttpClient::Stopped() : HttpClient::TimedOut());
    }
    qDeleteAll(accepted);
}

} // namespace

// The password goes with every request: a plain http:// address is refused before anything is
// sent, and so is a book address that is not https.
TEST(CardDavPlainHttp, IsRefusedBeforeTheSecretLeaves) {
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(listener.serverPort());
    HttpClient http;
    http.SetLimits(QDeadlineTimer(5000), nullptr);
    CardDavClient client(http, {kUser, kPassword, {}});
    QList<CardDavBook> books;
    QString error;
    EXPECT_FALSE(client.Discover(base, &books, &error));
    EXPECT_TRUE(error.contains("https://")) << error.toStdString();
    QList<QByteArray> cards;
    // Cleared so that the message checked below can only come from Download.
    error.clear();
    EXPECT_FALSE(client.Download(base + "/hanako/contacts/", &cards, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(error.contains(kPassword));
    // The listener learns of a connection through the event loop. Without this turn of the loop
    // the next check would pass even if the client had connected.
    QCoreApplication::processEvents();
    EXPECT_FALSE(listener.hasPendingConnections()) << "nothing reached the server";
}

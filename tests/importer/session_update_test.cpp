// ImportSession's sources read again (PhonebookPull --update) and CardDAV replies as servers
// give them: without data, cut short, in pieces.
#include "common/protect.h"
#include "tests/support/sessionfixture.h"

namespace {

// What the window imported is read again without it: the vCard file from its path and the
// signed-in account with its kept token; one line says what changed.
TEST_F(Session, UpdateReadsEveryImportedSourceAgain) {
    const QString cards = Cards(kBook);
    const QString accountCards = QDir(profile.workDir()).filePath("../account.vcf");
    ASSERT_TRUE(WriteFile(accountCards, "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:f\r\nFN:Friend\r\n"
                                        "TEL:090-7777-8888\r\nEND:VCARD\r\n"));
    SignInPeer peer;
    ASSERT_TRUE(peer.Start(accountCards));
    for (const ImportRequest& request : {VCardFile(cards), SignedIn()}) {
        ImportSession session(peer.settings);
        Said said(session);
        session.Import(request);
        ASSERT_TRUE(said.Ended());
        ASSERT_EQ(said.finished.size(), 1) << said.Failure().join('\n').toStdString();
    }
    const QString imported = kBookLines + "09077778888,Friend\r\n";
    ASSERT_EQ(ReadFile("address.lst"), imported);

    BookUpdate update = UpdateBook("address.lst", peer.settings);
    EXPECT_TRUE(update.ok) << update.line.toStdString();
    EXPECT_TRUE(update.line.endsWith(
        QString::fromUtf16(u"取り込み元 2 件を読み直しました。変わった連絡先はありません。")))
        << update.line.toStdString();
    EXPECT_EQ(ReadFile("address.lst"), imported);

    ASSERT_TRUE(WriteFile(
        cards, QString::fromUtf8(kBook)
                   .replace(QString::fromUtf16(u"佐藤 花子"), QString::fromUtf16(u"佐藤 花"))
                   .toUtf8()));
    ASSERT_TRUE(WriteFile(accountCards, "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:f\r\nFN:Friend\r\n"
                                        "TEL:090-7777-8888\r\nEND:VCARD\r\nBEGIN:VCARD\r\n"
                                        "VERSION:3.0\r\nUID:g\r\nFN:Other\r\nTEL:0120-1\r\n"
                                        "END:VCARD\r\n"));
    update = UpdateBook("address.lst", peer.settings);
    EXPECT_TRUE(update.ok) << update.line.toStdString();
    EXPECT_TRUE(update.line.contains(
        QString::fromUtf16(u"取り込み元 2 件を読み直しました。新しい行 2 件、なくなった行 1 件。")))
        << update.line.toStdString();
    EXPECT_EQ(ReadFile("address.lst"),
              QString::fromUtf16(u"08022223333,\"佐藤 花\"\r\n+15550100,Acme\r\n"
                                 u"09077778888,Friend\r\n01201,Other\r\n"));
    EXPECT_FALSE(SourceChoice::Load().signInRefreshToken.isEmpty()) << "the token is kept";
}

// A provider that renews its refresh token with every refresh (the one before refused), and
// the account signed in from the window.
class RenewingSignIn : public Session {
protected:
    void SignIn() {
        const QString cards = QDir(profile.workDir()).filePath("../account.vcf");
        ASSERT_TRUE(WriteFile(cards, "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:f\r\nFN:Friend\r\n"
                                     "TEL:090-7777-8888\r\nEND:VCARD\r\n"));
        ASSERT_TRUE(peer.Start(cards, "rotate"));
        ImportSession session(peer.settings);
        Said said(session);
        session.Import(SignedIn());
        ASSERT_TRUE(said.Ended());
        ASSERT_EQ(said.finished.size(), 1) << said.Failure().join('\n').toStdString();
        ASSERT_EQ(ReadFile("address.lst"), "09077778888,Friend\r\n");
        ASSERT_EQ(SourceChoice::Load().signInRefreshToken, HttpsProvider::kRefreshToken);
    }
    static QString Renewed(int n) {
        return QString(HttpsProvider::kRefreshToken) + "-" + QString::number(n);
    }

    SignInPeer peer;
};

TEST_F(RenewingSignIn, EachRenewedTokenIsKeptForTheNextRun) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    for (int run = 1; run <= 2; ++run) {
        const BookUpdate update = UpdateBook("address.lst", peer.settings);
        EXPECT_TRUE(update.ok) << "run " << run << ": " << update.line.toStdString();
        EXPECT_EQ(SourceChoice::Load().signInRefreshToken, Renewed(run));
    }
}

// A renewed token that cannot be stored (the key store fails during the run) is said, and the
// run fails though it read the book: the timer's log shows it before the next run cannot sign in.
TEST_F(RenewingSignIn, ARenewedTokenThatCannotBeKeptIsSaid) {
    peer.provider.EmptyOnRefresh(ProtectionKeyPath());
    ASSERT_NO_FATAL_FAILURE(SignIn());
    const BookUpdate update = UpdateBook("address.lst", peer.settings);
    EXPECT_FALSE(update.ok);
    EXPECT_TRUE(update.line.contains(
        QString::fromUtf16(u"取り込み元 1 件を読み直しました。変わった連絡先はありません。ただし、"
                           u"サインインの新しい鍵を保存できませんでした")))
        << update.line.toStdString();
    EXPECT_TRUE(update.line.contains(ProtectionKeyPath())) << update.line.toStdString();
    EXPECT_TRUE(update.line.endsWith(QString::fromUtf16(
        u"次に読み直す前に、PhonebookPull の画面からサインインし直してください。")));
    EXPECT_EQ(ReadFile("address.lst"), "09077778888,Friend\r\n");
}

// The same when a source read after the sign-in fails the run: both are said.
TEST_F(RenewingSignIn, ARenewedTokenThatCannotBeKeptIsSaidAlsoWhenTheRunFails) {
    peer.provider.EmptyOnRefresh(ProtectionKeyPath());
    ASSERT_NO_FATAL_FAILURE(SignIn());
    const QString cards = Cards(kBook);
    {
        ImportSession session(peer.settings);
        Said said(session);
        session.Import(VCardFile(cards));
        ASSERT_TRUE(said.Ended());
        ASSERT_EQ(said.finished.size(), 1) << said.Failure().join('\n').toStdString();
    }
    const QString book = ReadFile("address.lst");
    ASSERT_TRUE(QFile::remove(cards));
    const BookUpdate update = UpdateBook("address.lst", peer.settings);
    EXPECT_FALSE(update.ok);
    EXPECT_TRUE(update.line.contains(QString::fromUtf16(u"は書き換えていません")))
        << update.line.toStdString();
    EXPECT_TRUE(
        update.line.contains(QString::fromUtf16(u"サインインの新しい鍵を保存できませんでした")))
        << update.line.toStdString();
    EXPECT_EQ(ReadFile("address.lst"), book) << "nothing written";
}

// The window's sign-in whose token cannot be kept (the key store fails meanwhile): the import's
// result, which the window shows as it closes, says so.
TEST_F(Session, ASignInThatCannotBeKeptIsSaidWithTheResult) {
    const QString cards = Cards(kBook);
    SignInPeer peer;
    peer.provider.EmptyOnCode(ProtectionKeyPath());
    ASSERT_TRUE(peer.Start(cards));
    ImportSession session(peer.settings);
    Said said(session);
    session.Import(SignedIn());
    ASSERT_TRUE(said.Ended());
    ASSERT_EQ(said.finished.size(), 1) << said.Failure().join('\n').toStdString();
    const ImportOutcome outcome = said.Outcome();
    EXPECT_EQ(outcome.kind, ImportOutcome::Kind::Written);
    EXPECT_TRUE(
        outcome.text.contains(QString::fromUtf16(u"パスワードを保護して保存できませんでした")))
        << outcome.text.toStdString();
    EXPECT_EQ(ReadFile("address.lst"), kBookLines) << "the import itself is done";
}

// A server that lists the cards without their data, one that cuts its result short, one whose
// long reply comes in pieces: every card read by name, the short result refused (the book as
// it was), the count shown while the reply arrives.
TEST_F(Session, CardDavRepliesAsServersGiveThem) {
    QByteArray many;
    for (int i = 0; i < 300; ++i)
        many += sample::Card(QByteArray::number(i).constData(), u"連絡先", "0312340000");
    const QString cards = Cards(many);
    for (const char* mode : {"nodata", "cutshort", "slow"}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(WriteFile("address.lst", kOld.toUtf8()));
        QFile::remove(BookRecordFilePath());
        SignInPeer peer;
        ASSERT_TRUE(peer.Start(cards, "ok", mode));
        ImportSession session(peer.settings);
        Said said(session);
        session.Import(SignedIn());
        ASSERT_TRUE(said.Ended());
        QList<int> counts; // what the status line said while it ran
        for (const QList<QVariant>& p : said.progress) {
            const QString text = p.at(0).toString();
            if (text.startsWith(QString::fromUtf16(u"取り込み中… ")))
                counts.append(text.section(u' ', 1, 1).toInt());
        }
        if (QString(mode) == "cutshort") {
            ASSERT_EQ(said.failed.size(), 1);
            EXPECT_TRUE(said.Failure()[0].contains("507")) << said.Failure()[0].toStdString();
            EXPECT_EQ(ReadFile("address.lst"), kOld) << "a part is never taken for the whole";
            continue;
        }
        ASSERT_EQ(said.finished.size(), 1) << said.Failure().join('\n').toStdString();
        EXPECT_EQ(ReadFile("address.lst").count("0312340000,"), 1) << "one number, one line";
        // Every one of the 300 cards was read: all but one were the same name and number.
        EXPECT_TRUE(said.Outcome().text.contains(
            QString::fromUtf16(u"除いたもの: 同じ名前と番号の重複 299 件。")))
            << said.Outcome().text.toStdString();
        const QList<QJsonObject> reports =
            peer.Requests("/carddav/v1/principals/me/lists/default/");
        const bool multiget =
            std::any_of(reports.cbegin(), reports.cend(), [](const QJsonObject& r) {
                return r["body"].toString().contains("addressbook-multiget");
            });
        EXPECT_EQ(multiget, QString(mode) == "nodata");
        if (QString(mode) == "slow") {
            ASSERT_GE(counts.size(), 3);
            EXPECT_GT(counts.first(), 0);
            EXPECT_LT(counts.first(), 300) << "counted before the whole reply was there";
            EXPECT_EQ(counts.last(), 300);
            EXPECT_TRUE(std::is_sorted(counts.cbegin(), counts.cend()));
        }
    }
}

} // namespace

// PhonebookPull's import without any window: ImportSession driven through its commands against
// Radicale and the local HTTPS provider on 127.0.0.1, what it tells the user read from its
// signals, what it wrote read from the files.
#include "tests/support/sessionfixture.h"

namespace {

// The address book keeps the lines that are not the import's (a hand-written one here); the
// other formats are written whole. What a file held before is kept as a dated copy.
TEST_F(Session, VCardFileWrittenInTheChosenFormatKeepingTheOldFile) {
    const QString cards = Cards(kBook);
    // kOld is a line that is not the import's, so kBookLines follow it and the message gains a
    // sentence on the one line kept. The TSV file held a line too, but that format is written
    // whole and the line is gone from the content. The CSV case starts without a file, so there is
    // nothing to copy.
    const struct {
        ListFormat format;
        QString file;
        QString before; // empty: no file yet
        QString content;
        QString says;
    } cases[] = {
        {ListFormat::AddressBook, "address.lst", kOld, kOld + kBookLines,
         QString::fromUtf16(u"address.lst に 2 件の連絡先、2 件の番号を書き込みました。\n"
                            u"ほかの行 1 行はそのまま残しました。")},
        {ListFormat::Tsv, "address.tsv", "x\ty\r\n",
         QString::fromUtf16(u"08022223333\t佐藤 花子\r\n+15550100\tAcme\r\n"),
         QString::fromUtf16(u"address.tsv に 2 件の連絡先、2 件の番号を書き込みました。")},
        {ListFormat::Csv, "address.csv", QString(), kBookLines,
         QString::fromUtf16(u"address.csv に 2 件の連絡先、2 件の番号を書き込みました。")},
    };
    for (const auto& c : cases) {
        if (!c.before.isEmpty()) {
            ASSERT_TRUE(WriteFile(c.file, c.before.toUtf8()));
        }
        ImportSession session(ImporterSettings::Load());
        // Set up before Import, so that no signal of the run is missed.
        Said said(session);
        QSignalSpy busy(&session, &ImportSession::busyChanged);
        session.Import(VCardFile(cards, c.format));
        ASSERT_TRUE(said.Ended()) << c.file.toStdString();
        ASSERT_EQ(said.finished.size(), 1) << said.Failure().join('\n').toStdString();
        EXPECT_EQ(said.Outcome().kind, ImportOutcome::Kind::Written);
        EXPECT_EQ(ReadFile(c.file), c.content);
        const QStringList copies = DatedBackups(c.file);
        if (c.before.isEmpty()) {
            EXPECT_TRUE(copies.isEmpty());
            EXPECT_EQ(said.Outcome().text, c.says);
        } else {
            ASSERT_EQ(copies.size(), 1);
            EXPECT_EQ(ReadFile(copies[0]), c.before) << "what the file held before";
            // arg() binds to the last piece alone, before the +, so nothing in c.says can be taken
            // for its %1.
            EXPECT_EQ(said.Outcome().text,
                      c.says + QString::fromUtf16(u"\n前のファイルは %1 に残してあります。")
                                   .arg(QFileInfo(copies[0]).fileName()));
        }
        // One change to busy and one back. An import that became idle between its steps would give
        // more.
        EXPECT_EQ(busy.size(), 2);
        EXPECT_FALSE(session.Busy());
        EXPECT_EQ(SourceChoice::Load().vcardFile, cards) << "remembered for the next start";
    }
}

// Whatever the source, a book without any phone number leaves the file in use as it was.
TEST_F(Session, ABookWithoutNumbersNeverReplacesTheFile) {
    REQUIRE_RADICALE();
    ASSERT_TRUE(StartRadicale({{"private", kNoNumbers}}));
    // The same cards reach the session as a file, from Radicale and from the sign-in provider, so
    // one expected text serves all three sources.
    const QString cards = Cards(kNoNumbers);
    SignInPeer signIn;
    ASSERT_TRUE(signIn.Start(cards));
    const QString kept = QString::fromUtf16(
        u"電話番号のある連絡先が見つからなかったので、address.lst は書き換えませんでした。"
        u"除いたもの: 名前のない連絡先 1 件、電話番号のない連絡先 1 件。");
    const struct {
        const char* source;
        ImporterSettings settings;
        ImportRequest request;
    } cases[] = {
        {"vCard", ImporterSettings::Load(), VCardFile(cards)},
        {"CardDAV", radicaleSettings, CardDav(radicale, "app-Pa55")},
        {"sign-in", signIn.settings, SignedIn()},
    };
    // Written once for all the cases, so each source has to leave it fit for the next.
    ASSERT_TRUE(WriteFile("address.lst", kOld.toUtf8()));
    for (const auto& c : cases) {
        ImportSession session(c.settings);
        Said said(session);
        session.Import(c.request);
        ASSERT_TRUE(said.Ended()) << c.source;
        EXPECT_TRUE(said.finished.isEmpty()) << c.source;
        ASSERT_EQ(said.failed.size(), 1) << c.source;
        // The message comes twice, as the failure and as the status line.
        EXPECT_EQ(said.Failure(), (QStringList{kept, kept})) << c.source;
        EXPECT_EQ(ReadFile("address.lst"), kOld) << c.source;
        // A dated copy goes with a write; without one there must be no copy either.
        EXPECT_TRUE(DatedBackups("address.lst").isEmpty()) << c.source;
    }
}

// A server that takes the connection and then answers nothing: キャンセル ends the request at
// once, not at the time-out, and the session takes the next import.
TEST_F(Session, CancelEndsARunningCardDavRequest) {
    REQUIRE_RADICALE();
    ASSERT_TRUE(StartRadicale({{"private", kBook}}));
    ImportSession session(radicaleSettings);
    Said said(session);
    // Paused after the start and before the import: the server is there to connect to but gives no
    // answer until Resume().
    radicale.Pause();
    session.Import(CardDav(radicale, "app-Pa55"));
    ASSERT_TRUE(session.Busy());
    SpinEvents(500); // the request is on its way; the held server says nothing
    ASSERT_TRUE(said.finished.isEmpty() && said.failed.isEmpty()) << "still waiting";
    // Started after the half second of waiting, so that just the time from the cancel to the end
    // is measured.
    QElapsedTimer sinceCancel;
    sinceCancel.start();
    session.Cancel();
    // Looked at before waiting for the end: the message has to be out by the time Cancel()
    // returns.
    EXPECT_EQ(said.progress.last().at(0).toString(), QString::fromUtf16(u"中止しています…"));
    ASSERT_TRUE(said.Ended());
    EXPECT_LT(sinceCancel.elapsed(), 5000) << "ended by the cancel, not by the 60 s time-out";
    // A stop by the user is a finished import of the kind Stopped, not a failure.
    ASSERT_EQ(said.finished.size(), 1) << said.Failure().join('\n').toStdString();
    EXPECT_EQ(said.Outcome().kind, ImportOutcome::Kind::Stopped);
    EXPECT_EQ(said.Outcome().text, kStopped);
    EXPECT_FALSE(session.Busy());
    EXPECT_FALSE(QFile::exists("address.lst"));

    radicale.Resume();
    // The session and the recorder are the ones from before, so the recorded signals add up:
    // Ended(2) waits for the second end, and Outcome(1) is the second result.
    session.Import(CardDav(radicale, "app-Pa55"));
    ASSERT_TRUE(said.Ended(2));
    ASSERT_EQ(said.finished.size(), 2) << said.Failure().join('\n').toStdString();
    EXPECT_EQ(said.Outcome(1).kind, ImportOutcome::Kind::Written);
    EXPECT_EQ(Sorted(ReadFile("address.lst")), Sorted(kBookLines)) << "in the server's order";
}

TEST_F(Session, FindBooksReportsTheBooksAndRemembersTheChosenOne) {
    REQUIRE_RADICALE();
    ASSERT_TRUE(StartRadicale({{"private", kNoNumbers}, {"work", kBook}}));
    const QString work = radicale.collectionUrl("work");
    // With no book chosen, the first one found is taken; a book chosen before stays chosen; a
    // refused password gives an error and no books.
    const struct {
        QString chosenBefore;
        QString password;
        const char16_t* error; // nullptr: the books are found
    } cases[] = {
        {QString(), "app-Pa55", nullptr},
        {work, "app-Pa55", nullptr},
        {work, "wrong", u"パスワードが違います"},
    };
    for (const auto& c : cases) {
        ImportSession session(radicaleSettings);
        Said said(session);
        ImportRequest request = CardDav(radicale, c.password);
        request.book = c.chosenBefore;
        session.FindBooks(request);
        ASSERT_TRUE(said.Ended());
        EXPECT_FALSE(QFile::exists("address.lst")) << "nothing imported";
        if (c.error) {
            ASSERT_EQ(said.failed.size(), 1);
            EXPECT_TRUE(said.Failure()[0].contains(QString::fromUtf16(c.error)));
            EXPECT_EQ(said.Failure()[1], said.Failure()[0]) << "the status line says it too";
            EXPECT_TRUE(said.books.isEmpty());
            continue;
        }
        ASSERT_EQ(said.finished.size(), 1) << said.Failure().join('\n').toStdString();
        EXPECT_EQ(said.Outcome().kind, ImportOutcome::Kind::BooksFound);
        EXPECT_EQ(said.Outcome().text,
                  QString::fromUtf16(u"アドレス帳が 2 冊見つかりました。選んでから「取り込み」を"
                                     u"押してください。"));
        ASSERT_EQ(said.books.size(), 1);
        // The signal carries the list of books first and the URL of the chosen one second.
        const auto books = said.books.at(0).at(0).value<QList<CardDavBook>>();
        const QString chosen = said.books.at(0).at(1).toString();
        QStringList names;
        for (const CardDavBook& book : books)
            names.append(book.displayName);
        // The test does not rely on the order in which the server lists its books. For the same
        // reason the default below is whatever book comes first, not one given by name.
        names.sort();
        EXPECT_EQ(names, (QStringList{"PRIVATE", "WORK"}));
        EXPECT_EQ(chosen, c.chosenBefore.isEmpty() ? books.value(0).url : work);
        const SourceChoice remembered = SourceChoice::Load();
        EXPECT_EQ(remembered.cardDavBook, chosen);
        // The first book found may be WORK itself, so the expected name goes by the chosen URL and
        // not by the case.
        EXPECT_EQ(remembered.cardDavBookName, chosen == work ? "WORK" : books.value(0).displayName);
    }
}

// A kept sign-in that the provider refuses (revoked by the user) is forgotten and consent is
// asked in the browser; one whose client the provider refuses stays: a new consent would fail
// the same way.
TEST_F(Session, WhatTheProviderSaysOfTheKeptSignInDecidesWhetherItIsForgotten) {
    const QString cards = Cards(kBook);
    // In the first case the provider works as usual, but the kept token is not its kRefreshToken,
    // so the sign-in is what it refuses. In the second the token is the right one and the client
    // is refused, which must not cost the user the sign-in.
    const struct {
        const char* tokenMode;
        QString kept;
        bool forgotten;
    } cases[] = {
        {"ok", "1/revoked-by-the-user", true},
        {"badclient", HttpsProvider::kRefreshToken, false},
    };
    for (const auto& c : cases) {
        SignInPeer peer;
        peer.browse = false; // the person does not come back: only whether consent is asked
        ASSERT_TRUE(peer.Start(cards, c.tokenMode));
        // Stored before the session is made, because the session takes the kept sign-in from
        // there: SignedIn() has to be true before anything is imported.
        SourceChoice choice;
        choice.source = ContactSource::GoogleSignIn;
        choice.signInRefreshToken = c.kept;
        QString error;
        ASSERT_TRUE(choice.Save(&error)) << error.toStdString();
        ImportSession session(peer.settings);
        Said said(session);
        ASSERT_TRUE(session.SignedIn());
        session.Import(SignedIn());
        // Waits for the first sign of either outcome and not for the end. Once consent is asked
        // and nobody answers in the browser, the import keeps waiting until it is cancelled below.
        ASSERT_TRUE(
            WaitUntil([&] { return !said.consent.isEmpty() || !said.failed.isEmpty(); }, 30000));
        EXPECT_EQ(session.SignedIn(), !c.forgotten) << c.tokenMode;
        EXPECT_EQ(SourceChoice::Load().signInRefreshToken, c.forgotten ? QString() : c.kept);
        // last() needs at least one signal, so the state has to be told in both cases, also when
        // the sign-in stays.
        EXPECT_EQ(said.signIn.last().at(0).toBool(), !c.forgotten);
        EXPECT_EQ(peer.opened.size(), c.forgotten ? 1 : 0) << "the browser asked for consent";
        if (c.forgotten) {
            EXPECT_EQ(said.consent.at(0).at(0).value<ContactSource>(), ContactSource::GoogleSignIn);
            // The address given with the signal has to be the very one the browser was sent to.
            EXPECT_EQ(QUrl(said.consent.at(0).at(1).toString()), peer.opened.value(0));
            session.Cancel(); // stops listening for the browser
            ASSERT_TRUE(said.Ended());
            EXPECT_EQ(said.Outcome().text, kStopped);
        } else {
            ASSERT_EQ(said.failed.size(), 1);
            EXPECT_TRUE(said.Failure()[0].contains("ClientSecret")) << c.tokenMode;
        }
        EXPECT_FALSE(QFile::exists("address.lst"));
    }
}

// ForgetAccount takes the sign-in away and nothing else of what was chosen.
TEST_F(Session, ForgetAccountKeepsTheRestOfTheChoice) {
    // The source is CardDAV although a sign-in is kept too. The token is stored apart from the
    // chosen source, so forgetting it must not change the source.
    SourceChoice choice;
    choice.source = ContactSource::CardDav;
    choice.vcardFile = "連絡先.vcf";
    choice.cardDavServer = "https://dav.example";
    choice.cardDavUser = "taro";
    choice.cardDavPassword = "app-Pa55";
    choice.cardDavBook = "https://dav.example/taro/work/";
    choice.cardDavBookName = "WORK";
    choice.signInRefreshToken = "1/kept";
    QString error;
    ASSERT_TRUE(choice.Save(&error)) << error.toStdString();
    ImportSession session(ImporterSettings::Load());
    Said said(session);
    // The checks follow without waiting for events, so ForgetAccount has to store the change and
    // send its signals before it returns.
    session.ForgetAccount();
    EXPECT_FALSE(session.SignedIn());
    ASSERT_EQ(said.signIn.size(), 1);
    EXPECT_FALSE(said.signIn.at(0).at(0).toBool());
    EXPECT_EQ(said.progress.last().at(0).toString(),
              QString::fromUtf16(u"アカウントを忘れました。次の取り込みでサインインします。"));
    // Loaded anew, so the comparison is with what was stored and not with a copy in memory.
    const SourceChoice after = SourceChoice::Load();
    EXPECT_TRUE(after.signInRefreshToken.isEmpty());
    // The first pair spells out its type and the others take it over, which works because all
    // these fields are strings. A new string field of the choice has to be added here to be
    // checked.
    for (const auto& [was, is] : {std::pair{choice.vcardFile, after.vcardFile},
                                  {choice.cardDavServer, after.cardDavServer},
                                  {choice.cardDavUser, after.cardDavUser},
                                  {choice.cardDavPassword, after.cardDavPassword},
                                  {choice.cardDavBook, after.cardDavBook},
                                  {choice.cardDavBookName, after.cardDavBookName}})
        EXPECT_EQ(is, was);
    // An enum and not a string, so it cannot join the pairs above.
    EXPECT_EQ(after.source, ContactSource::CardDav);
}

} // namespace

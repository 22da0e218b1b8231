// PhonebookPull's window with the sources beside the provider's feed: a vCard file and a
// CardDAV account, chosen, remembered and imported through the window's own controls.
#include "importer/export/backups.h"
#include "importer/session/sessiontexts.h"
#include "importer/session/sourcechoice.h"
#include "importer/sources/importersettings.h"
#include "testkit/files.h"
#include "testkit/radicale.h"
#include "testkit/tempprofile.h"
#include "testkit/wait.h"
#include "tests/support/importerwindow.h"
#include "tests/support/require.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A first start opens on the vCard file; the Google sources need a client id of the user's
// own, and without one they say so instead of failing at the import.
TEST_F(Sources, FirstStartOffersWhatWorksWithoutAClientId) {
    // Single rows are greyed out through the items of the combo box's model. The cast relies on
    // that model being a QStandardItemModel, which is what QComboBox uses by default; with another
    // model it would give null.
    const auto enabled = [](phonebookpull::TForm1& form, int row) {
        const auto* items = qobject_cast<QStandardItemModel*>(form.SourceBox->model());
        return items->item(row)->isEnabled();
    };
    ImporterSettings none = ImporterSettings::Load();
    // Cleared explicitly so that the test does not depend on what the loaded settings hold.
    none.ClientId.clear();
    auto form = Open(none);
    EXPECT_EQ(form->SourceBox->currentIndex(), 1);
    EXPECT_EQ(form->SourcePages->currentIndex(), 1);
    // Rows 0 and 3 are the two Google sources, the pasted code and the browser sign-in. Both must
    // be greyed out, carry the reason in their text and name the setting in the tooltip.
    for (const int google : {0, 3}) {
        EXPECT_FALSE(enabled(*form, google)) << google;
        EXPECT_TRUE(form->SourceBox->itemText(google).endsWith(
            QString::fromUtf16(u"クライアント ID が未設定")));
        EXPECT_TRUE(
            form->SourceBox->itemData(google, Qt::ToolTipRole).toString().contains("ClientId"));
    }
    EXPECT_TRUE(enabled(*form, 1) && enabled(*form, 2));

    // A remembered Google source without the client id any more opens on the vCard file too.
    SourceChoice choice = SourceChoice::Load();
    choice.source = ContactSource::GoogleSignIn;
    QString error;
    ASSERT_TRUE(choice.Save(&error)) << error.toStdString();
    // Falling back to the vCard row must not overwrite the remembered source: the window opened
    // below with a client id goes to row 3 without another Save.
    EXPECT_EQ(Open(none)->SourceBox->currentIndex(), 1);
    ImporterSettings configured = none;
    configured.ClientId = "1234.apps.example";
    auto withClient = Open(configured);
    EXPECT_EQ(withClient->SourceBox->currentIndex(), 3);
    EXPECT_TRUE(enabled(*withClient, 0) && enabled(*withClient, 3));
    // The full text is compared, so the note about the missing client id must be gone once there
    // is one.
    EXPECT_EQ(withClient->SourceBox->itemText(0),
              QString::fromUtf16(u"Google（コードを貼り付け）"));
}

TEST_F(Sources, VCardFileChosenImportedAndRemembered) {
    // chosenFile is what the browse button hands to the window in place of a file dialog. The
    // space and the Japanese characters in the name check that the path survives being saved and
    // loaded.
    chosenFile = QDir(profile.workDir()).filePath("電話帳 2026.vcf");
    ASSERT_TRUE(WriteFile(chosenFile, kCards));
    ASSERT_TRUE(WriteFile("address.lst", "0000,old\r\n"));
    {
        auto form = Open();
        EXPECT_FALSE(form->windowIcon().isNull()) << "the program's icon";
        Choose(*form, 1);
        form->BrowseButton->click();
        EXPECT_EQ(form->VCardEdit->text(), chosenFile);
        Import(*form);
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        EXPECT_FALSE(form->isVisible()) << "the window closes after the import";
    }
    // The line that was there stays: the import adds its own.
    EXPECT_EQ(ReadFile("address.lst"),
              QString::fromUtf16(
                  u"0000,old\r\n09012345678,\"山田 太郎\"\r\n0311112222,\"山田 太郎\"\r\n"));
    // The one backup must hold the file as it was before the import, that is, the old line alone.
    const QStringList copies = DatedBackups("address.lst");
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(ReadFile(copies[0]), "0000,old\r\n");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0],
              QString::fromUtf16(u"address.lst に 1 件の連絡先、2 件の番号を書き込みました。\n"
                                 u"除いたもの: 名前のない連絡先 1 件、同じ名前と番号の重複 1 件。\n"
                                 u"ほかの行 1 行はそのまま残しました。\n"
                                 u"前のファイルは %1 に残してあります。")
                  .arg(QFileInfo(copies[0]).fileName()));

    // The next start opens on the same source and file, and says what the book holds.
    auto again = Open();
    // The label counts lines by where they came from: two from the vCard file and one written by
    // hand, the old line that the import left in place.
    EXPECT_EQ(again->BookLabel->text(), QString::fromUtf16(u"電話帳 2026.vcf 2 件、手書き 1 件"));
    EXPECT_EQ(again->SourceBox->currentIndex(), 1);
    EXPECT_EQ(again->SourcePages->currentIndex(), 1);
    EXPECT_EQ(again->VCardEdit->text(), chosenFile);
    messages.clear();
    // Row 3 of the format box writes address.tsv, a file of its own. The hand-written line of
    // address.lst is therefore absent from it, and the fields are parted by tabs without quotes.
    again->ComboBox1->setCurrentIndex(3);
    Import(*again);
    EXPECT_EQ(ReadFile("address.tsv"),
              QString::fromUtf16(u"09012345678\t山田 太郎\r\n0311112222\t山田 太郎\r\n"));
}

// Every caption whole, the longest advice on the status lines whole, and what was said of one
// source gone when the user picks another.
TEST_F(Sources, TextsFitAndEachSourceStartsWithoutTheLastOnesWord) {
    auto form = Open();
    EXPECT_GE(form->ReplaceBox->width(), form->ReplaceBox->sizeHint().width());
    // Leaves at least 8 pixels between the box and the right edge of the window.
    EXPECT_LE(form->ReplaceBox->geometry().right(), form->width() - 8);
    const QLabel* status = form->StatusLabel;
    // Both variants of each text are tried, because either could be the longer one once wrapped.
    for (const QString& advice :
         {sessiontext::FeedAdvice(true), sessiontext::FeedAdvice(false),
          sessiontext::SignInConsentPage(false), sessiontext::SignInConsentPage(true)}) {
        form->StatusLabel->setText(advice);
        // heightForWidth gives the height the wrapped text needs at the label's present width;
        // more than the label's own height would mean lines cut off.
        EXPECT_LE(status->heightForWidth(status->width()), status->height())
            << advice.toStdString();
    }
    EXPECT_LE(status->geometry().bottom(), form->Button1->geometry().top());
    // Four whole lines, with room for a taller desktop font than this one.
    EXPECT_GE(status->height(), status->fontMetrics().lineSpacing() * 4 + 12);

    form->StatusLabel->clear();
    Choose(*form, 1);
    form->VCardEdit->setText("missing.vcf");
    Import(*form);
    // An assertion, because the check after the switch would prove nothing if the status line had
    // been empty all along.
    ASSERT_TRUE(status->text().contains("missing.vcf")) << status->text().toStdString();
    Choose(*form, 2);
    EXPECT_TRUE(status->text().isEmpty()) << status->text().toStdString();
}

TEST_F(Sources, AFileThatCannotBeUsedIsSaidAndTheWindowStays) {
    ASSERT_TRUE(WriteFile("notes.txt", "just some text\r\n"));
    ASSERT_TRUE(WriteFile("address.lst", "0000,old\r\n"));
    // The four cases are no path at all, a file that does not exist, a file without any card, and
    // a directory. The last two do exist, so a mere check for existence would let them through.
    const struct {
        QString path;
        const char16_t* says;
    } cases[] = {
        {QString(), u"vCard ファイルを選んでください"},
        {"missing.vcf", u"missing.vcf を読めません"},
        {"notes.txt", u"notes.txt には連絡先がありません"},
        {".", u"を読めません"},
    };
    // Each case gets a new window and an empty error list, so the one error counted belongs to
    // that case.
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
    // Checked once after the loop: none of the four cases may have reported success.
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Sources, CardDavAccountIsRememberedWithThePasswordProtected) {
    {
        auto form = Open();
        Choose(*form, 2);
        // Emptied first so that no value already filled in can serve as the server address.
        for (QLineEdit* edit : {form->ServerEdit, form->UserEdit, form->PasswordEdit})
            edit->clear();
        form->FindBooksButton->click();
        ASSERT_EQ(errors.size(), 1) << "no server given";
        EXPECT_EQ(errors[0], QString::fromUtf16(u"サーバーのアドレスを入れてください。"));
        // No wait comes before this check: a missing server has to be refused before any request
        // starts.
        EXPECT_FALSE(form->Importing());

        errors.clear();
        form->ServerEdit->setText("https://127.0.0.1:1/"); // nothing listens there
        form->UserEdit->setText("taro");
        form->PasswordEdit->setText("app-secret-Pa55");
        form->FindBooksButton->click();
        EXPECT_TRUE(WaitUntil([&] { return !form->Importing(); }, 20000));
        ASSERT_EQ(errors.size(), 1);
        // The error of a failed connection may quote the address or the reason, but the password
        // must not turn up in it.
        EXPECT_FALSE(errors[0].contains("app-secret-Pa55"));
        EXPECT_TRUE(form->isVisible());
    }
    // The search failed, and yet the account is expected in the file: what was typed is kept
    // whether or not the server answered.
    const QString conf = ReadFile(ImporterSettings::FilePath());
    EXPECT_TRUE(conf.contains("CardDavUser=taro")) << conf.toStdString();
    EXPECT_FALSE(conf.contains("app-secret-Pa55")) << "never in the clear";
    EXPECT_TRUE(conf.contains("CardDavPassword=")) << "kept protected";

    auto again = Open();
    EXPECT_EQ(again->SourceBox->currentIndex(), 2);
    EXPECT_EQ(again->ServerEdit->text(), "https://127.0.0.1:1/");
    // The saved form is not the clear text, so getting the same password back shows that the
    // protection can be undone on load. The echo mode keeps it hidden on screen.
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
    // Each round opens a new window from the same saved choice. The second round finds the book
    // there again, so typing in the first window must not have changed the saved file.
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
    // Clicked directly, as the test needs control back while the import hangs.
    form->Button1->click();
    ASSERT_TRUE(form->Importing());
    EXPECT_FALSE(form->Button1->isEnabled());
    EXPECT_FALSE(form->SourceBox->isEnabled()) << "the source stays as it is while it runs";
    // Cancelling before the connection arrived would test only an import that had not reached the
    // server; this wait makes sure the request is really stalled.
    ASSERT_TRUE(WaitUntil([&] { return silent.hasPendingConnections(); }, 10000));
    form->Button2->click();
    // The five seconds are only an upper bound for the wait; WaitUntil returns as soon as the
    // import has ended.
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
    // The cards cover three ways to write a number: a tel: URI in vCard 4.0, a foreign number with
    // spaces, and a Japanese one with (0) and an extension. They become 0355550001, +15550100 and
    // 0355550002.
    ASSERT_TRUE(server.PutCards(
        "work",
        {{"a.vcf", QString::fromUtf16(u"BEGIN:VCARD\r\nVERSION:4.0\r\nUID:a\r\nFN:取引先 一郎\r\n"
                                      u"TEL;VALUE=uri:tel:+81-3-5555-0001\r\nEND:VCARD\r\n")
                       .toUtf8()},
         {"b.vcf", QString::fromUtf16(u"BEGIN:VCARD\r\nVERSION:3.0\r\nUID:b\r\nFN:Acme\r\n"
                                      u"TEL:+1 555 0100\r\n"
                                      u"TEL;TYPE=WORK:+81 (0)3-5555-0002 内線 12\r\nEND:VCARD\r\n")
                       .toUtf8()}},
        &error))
        << error.toStdString();
    // The second book gives the import something to leave out: its one name must not show up in
    // the result.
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
        // A refused login must leave the list empty, so the two books counted after the retry come
        // from the second search alone.
        EXPECT_EQ(form->BookBox->count(), 0);

        errors.clear();
        form->PasswordEdit->setText("app-Pa55");
        form->FindBooksButton->click();
        EXPECT_TRUE(WaitUntil([&] { return !form->Importing(); }, 20000));
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        ASSERT_EQ(form->BookBox->count(), 2);
        // Looked up by name, since the order in which the server lists its books is not fixed.
        // findText returns -1 when there is no match, which the assertion catches before the index
        // is used.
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
    EXPECT_TRUE(lines.contains("+15550100,Acme\r\n0355550002,Acme\r\n"))
        << "the national form, without the extension";
    EXPECT_FALSE(lines.contains("Mom")) << "only the chosen book";
    EXPECT_FALSE(ReadFile(ImporterSettings::FilePath()).contains("app-Pa55"));

    // The next start goes straight to the same book.
    auto again = Open(settings);
    // No search has run in this window: the address comes from the box's item data and the name
    // from its text, both restored from the saved choice.
    EXPECT_EQ(again->BookBox->currentData().toString(), server.collectionUrl("work"));
    EXPECT_EQ(again->BookBox->currentText(), QString::fromUtf16(u"仕事"));
    again->ComboBox1->setCurrentIndex(2);
    Import(*again);
    // Row 2 writes address.csv. For these entries its content equals that of address.lst, so the
    // earlier text serves as the expected value and also shows that the remembered book was read.
    EXPECT_EQ(ReadFile("address.csv"), lines);
}

} // namespace

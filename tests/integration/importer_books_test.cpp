// PhonebookPull keeps several sources in one address book: a hand-written CP932 book, a
// phone's vCard export and two CardDAV books on a real Radicale, imported through the window,
// refreshed after the server changed, and read back as RingWatch reads address.lst.
#include "common/codepage.h"
#include "common/textfile.h"
#include "importer/sources/servertrust.h"
#include "testkit/files.h"
#include "testkit/httpsprovider.h"
#include "testkit/radicale.h"
#include "testkit/samplecards.h"
#include "tests/support/importerwindow.h"
#include "tests/support/require.h"
#include "tests/support/ringwatchnames.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

TEST_F(Sources, HandWrittenBookVCardAndTwoCardDavBooksStayTogether) {
    RINGWATCH_REQUIRE_PEER(!RadicaleServer::Binary().isEmpty(), "radicale");
    RadicaleServer server;
    QString error;
    ASSERT_TRUE(server.Start("taro", "app-Pa55", &error)) << error.toStdString();
    ASSERT_TRUE(server.CreateAddressBook("family", "家族", &error)) << error.toStdString();
    ASSERT_TRUE(server.CreateAddressBook("work", "仕事", &error)) << error.toStdString();
    ASSERT_TRUE(
        server.PutCards("family", {{"m.vcf", sample::Card("m", u"母", "090-1111-0000")}}, &error));
    ASSERT_TRUE(server.PutCards("work",
                                {{"a.vcf", sample::Card("a", u"取引先 一郎", "03-5555-0001")},
                                 {"b.vcf", sample::Card("b", u"Acme", "+1 555 0100")},
                                 {"c.vcf", sample::Card("c", u"辞めた人", "045-000-0000")}},
                                &error));
    // Typed over the years in a Windows editor: CP932, numbers the vCard and the work book
    // name too.
    const QByteArray hand = EncodeCp932(QString::fromUtf16(u"0311112222,山田太郎\r\n"
                                                           u"0355550001,取引先（担当・鈴木）\r\n"));
    ASSERT_TRUE(WriteFile("address.lst", hand));
    ImporterSettings settings = ImporterSettings::Load();
    settings.CaFile = server.caFile();

    chosenFile = QDir(profile.workDir()).filePath("電話帳.vcf");
    ASSERT_TRUE(WriteFile(chosenFile, kCards));
    {
        auto form = Open(settings);
        EXPECT_EQ(form->BookLabel->text(), QString::fromUtf16(u"手書き 2 件"));
        Choose(*form, 1);
        form->BrowseButton->click();
        Import(*form);
    }
    const auto importBook = [&](const char16_t* name) {
        auto form = Open(settings);
        Choose(*form, 2);
        form->ServerEdit->setText(server.base());
        form->UserEdit->setText("taro");
        form->PasswordEdit->setText("app-Pa55");
        form->FindBooksButton->click();
        ASSERT_TRUE(WaitUntil([&] { return !form->Importing(); }, 20000));
        const int book = form->BookBox->findText(QString::fromUtf16(name));
        ASSERT_GE(book, 0);
        form->BookBox->setCurrentIndex(book);
        messages.clear();
        Import(*form);
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    };
    importBook(u"仕事");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(
        QString::fromUtf16(u"手で書かれた行と同じ番号の 1 件は、手で書かれた行を残しました。")))
        << messages[0].toStdString();
    importBook(u"家族");

    TextFileContent content;
    ASSERT_TRUE(ReadTextFile("address.lst", &content));
    EXPECT_EQ(content.encoding, TextEncoding::Cp932) << "the book keeps its encoding";
    EXPECT_TRUE(ReadBytes("address.lst").startsWith(hand)) << "every hand-written line, as it was";
    EXPECT_EQ(NameRingWatchShows("0311112222"), QString::fromUtf16(u"山田太郎"));
    EXPECT_EQ(NameRingWatchShows("0355550001"), QString::fromUtf16(u"取引先（担当・鈴木）"));
    EXPECT_EQ(NameRingWatchShows("09012345678"), QString::fromUtf16(u"山田 太郎")) << "the vCard's";
    EXPECT_EQ(NameRingWatchShows("+15550100"), "Acme");
    EXPECT_EQ(NameRingWatchShows("09011110000"), QString::fromUtf16(u"母"));
    {
        auto form = Open(settings);
        EXPECT_EQ(form->BookLabel->text(),
                  QString::fromUtf16(u"電話帳.vcf 1 件、仕事 2 件、家族 1 件、手書き 2 件"));
    }

    // On the server: one contact renamed, one added, one deleted; the work book read again.
    ASSERT_TRUE(server.PutCards("work",
                                {{"b.vcf", sample::Card("b", u"Acme Japan", "+1 555 0100")},
                                 {"d.vcf", sample::Card("d", u"新しい人", "06-1234-5678")}},
                                &error));
    ASSERT_TRUE(server.DeleteCard("work", "c.vcf", &error)) << error.toStdString();
    importBook(u"仕事");
    EXPECT_TRUE(messages.value(0).contains(
        QString::fromUtf16(u"「仕事」から: 新しい行 2 件、なくなった行 2 件。")))
        << messages.value(0).toStdString();
    EXPECT_EQ(NameRingWatchShows("+15550100"), "Acme Japan");
    EXPECT_EQ(NameRingWatchShows("0612345678"), QString::fromUtf16(u"新しい人"));
    EXPECT_EQ(NameRingWatchShows("0450000000"), QString()) << "deleted on the server";
    EXPECT_EQ(NameRingWatchShows("09011110000"), QString::fromUtf16(u"母"))
        << "the other book stays";
    EXPECT_EQ(NameRingWatchShows("09012345678"), QString::fromUtf16(u"山田 太郎"));
    EXPECT_TRUE(ReadBytes("address.lst").startsWith(hand));
}

// 置き換える is the old behaviour on request, for the address book only.
TEST_F(Sources, ReplaceMakesTheAddressBookTheImportAlone) {
    ASSERT_TRUE(WriteFile("address.lst", "0311112222,hand\r\n"));
    chosenFile = QDir(profile.workDir()).filePath("phone.vcf");
    ASSERT_TRUE(WriteFile(chosenFile, kCards));
    auto form = Open();
    Choose(*form, 1);
    form->BrowseButton->click();
    form->ComboBox1->setCurrentIndex(2);
    EXPECT_FALSE(form->ReplaceBox->isEnabled()) << "a CSV export is always written whole";
    form->ComboBox1->setCurrentIndex(0);
    ASSERT_TRUE(form->ReplaceBox->isEnabled());
    form->ReplaceBox->click();
    Import(*form);
    EXPECT_EQ(ReadFile("address.lst"),
              QString::fromUtf16(u"09012345678,\"山田 太郎\"\r\n0311112222,\"山田 太郎\"\r\n"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(
        QString::fromUtf16(u"ファイル全体を置き換えました（前の 1 行は残していません）。")));
}

// The server typed sends discovery to another server that wants a password: the password is
// not sent there unasked; the window asks for it, and with an answer goes on at that server.
TEST_F(Sources, ARedirectToAnotherServerAsksForItsPassword) {
    RINGWATCH_REQUIRE_PEER(!RadicaleServer::Binary().isEmpty(), "radicale");
    RadicaleServer radicale;
    QString error;
    ASSERT_TRUE(radicale.Start("taro", "app-Pa55", &error)) << error.toStdString();
    ASSERT_TRUE(radicale.CreateAddressBook("work", "仕事", &error)) << error.toStdString();
    HttpsProvider front; // the address the user knows, which moved its CardDAV elsewhere
    front.RedirectWellKnown(radicale.base() + "/");
    ASSERT_TRUE(front.Start(QString(RINGWATCH_FIXTURES) + "/contacts-feed.xml", "ok", &error))
        << error.toStdString();
    ImporterSettings settings = ImporterSettings::Load();
    settings.CaFile = QDir(profile.workDir()).filePath("../both-ca.pem");
    ASSERT_TRUE(
        WriteFile(settings.CaFile, ReadBytes(radicale.caFile()) + ReadBytes(front.caFile())));

    auto form = Open(settings);
    QStringList asked;
    std::optional<QString> answer; // the first time the user declines
    form->askPassword = [&](const QString& text) {
        asked.append(text);
        return answer;
    };
    Choose(*form, 2);
    form->ServerEdit->setText(front.base());
    form->UserEdit->setText("taro");
    form->PasswordEdit->setText("front-password");
    form->FindBooksButton->click();
    ASSERT_TRUE(WaitUntil([&] { return !asked.isEmpty() && !form->Importing(); }, 20000));
    EXPECT_TRUE(asked[0].contains("localhost")) << asked[0].toStdString();
    EXPECT_TRUE(asked[0].contains(QString::fromUtf16(u"パスワードはまだ送っていません")));
    EXPECT_TRUE(errors.isEmpty()) << "no wrong-password error: " << errors.join('\n').toStdString();
    EXPECT_EQ(form->BookBox->count(), 0);
    EXPECT_EQ(form->ServerEdit->text(), front.base()) << "declined: nothing changes";

    answer = QString("app-Pa55");
    form->FindBooksButton->click();
    ASSERT_TRUE(WaitUntil([&] { return asked.size() == 2 && form->BookBox->count() == 1; }, 20000))
        << errors.join('\n').toStdString();
    EXPECT_EQ(form->BookBox->currentText(), QString::fromUtf16(u"仕事"));
    EXPECT_EQ(form->ServerEdit->text(), radicale.base()) << "the search went on there";
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A home server with a certificate of its own: its fingerprint is shown, and it is trusted —
// for that server only — when the user says so; a CA file may be chosen instead; a different
// certificate later is asked about again, never taken silently.
TEST_F(Sources, AServerCertificateIsTrustedOnlyWhenTheUserSaysSo) {
    RINGWATCH_REQUIRE_PEER(!RadicaleServer::Binary().isEmpty(), "radicale");
    RadicaleServer nas, other;
    QString error;
    for (RadicaleServer* server : {&nas, &other}) {
        ASSERT_TRUE(server->Start("taro", "app-Pa55", &error)) << error.toStdString();
        ASSERT_TRUE(server->CreateAddressBook("work", "仕事", &error)) << error.toStdString();
    }
    using Choice = phonebookpull::TForm1::TrustChoice;
    QStringList asked;
    Choice choice = Choice::Leave;
    const auto search = [&](RadicaleServer& server) {
        auto form = Open(); // the system's CA certificates only
        form->askTrust = [&](const QString& text) {
            asked.append(text);
            return choice;
        };
        form->chooseCaFile = [&] { return other.caFile(); };
        Choose(*form, 2);
        form->ServerEdit->setText(server.base());
        form->UserEdit->setText("taro");
        form->PasswordEdit->setText("app-Pa55");
        form->BookBox->clear(); // the book remembered from the last search is not this one's
        form->FindBooksButton->click();
        EXPECT_TRUE(WaitUntil([&] { return !form->Importing(); }, 20000));
        return form->BookBox->count();
    };
    const QString fingerprint = CertificateFingerprint(ReadBytes(nas.certFile()));
    ASSERT_FALSE(fingerprint.isEmpty());

    EXPECT_EQ(search(nas), 0) << "left as it is: nothing found, nothing kept";
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(fingerprint)) << asked[0].toStdString();
    EXPECT_TRUE(asked[0].contains("localhost"));
    EXPECT_TRUE(PinnedCertificateFile(nas.base()).isEmpty());

    choice = Choice::Trust;
    EXPECT_EQ(search(nas), 1);
    EXPECT_EQ(asked.size(), 2);
    EXPECT_FALSE(PinnedCertificateFile(nas.base()).isEmpty());
    EXPECT_EQ(search(nas), 1) << "the next start";
    EXPECT_EQ(asked.size(), 2) << "trusted: not asked again";

    // Another server is not covered by that trust; a CA file chosen for it is kept.
    choice = Choice::ChooseCaFile;
    EXPECT_EQ(search(other), 1);
    EXPECT_EQ(asked.size(), 3);
    EXPECT_TRUE(ReadFile(ImporterSettings::FilePath()).contains("CaFile=")) << "kept";
    EXPECT_EQ(ImporterSettings::Load().CaFile, other.caFile());

    // The trusted server presents another certificate: asked again.
    ASSERT_TRUE(WriteFile(PinnedCertificateFile(nas.base()), ReadBytes(other.certFile())));
    choice = Choice::Leave;
    EXPECT_EQ(search(nas), 0);
    EXPECT_EQ(asked.size(), 4);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    // A CA file that cannot be kept (a folder stands where the settings file goes) is said; the
    // search uses it all the same.
    ASSERT_TRUE(QFile::remove(ImporterSettings::FilePath()));
    ASSERT_TRUE(QDir().mkpath(ImporterSettings::FilePath()));
    messages.clear();
    choice = Choice::ChooseCaFile;
    EXPECT_EQ(search(other), 1);
    EXPECT_EQ(asked.size(), 5);
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const QString& m) {
        return m.contains(QString::fromUtf16(u"CA ファイル")) && m.contains(other.caFile());
    })) << messages.join('|').toStdString();
}

} // namespace

// PhonebookPull --update as its timer runs it: no display, RingWatch's data folder, the sources
// remembered by an earlier import read again from a real Radicale, and a RingWatch running
// beside it that names the callers by the refreshed book at the next call.
#include "common/callwire.h"
#include "common/codepage.h"
#include "importer/export/backups.h"
#include "importer/session/importsession.h"
#include "testkit/files.h"
#include "testkit/radicale.h"
#include "testkit/samplecards.h"
#include "testkit/udppeer.h"
#include "tests/integration/realprocess.h"
#include "tests/support/require.h"

#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// The test's own process in RingWatch's profile while it lives (the window's import runs here).
class InProfile {
public:
    InProfile(const QString& home, const QString& workDir)
        : config_(qgetenv("XDG_CONFIG_HOME")), cache_(qgetenv("XDG_CACHE_HOME")),
          cwd_(QDir::currentPath()) {
        qputenv("XDG_CONFIG_HOME", QDir(home).filePath("config").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", QDir(home).filePath("cache").toLocal8Bit());
        QDir().mkpath(workDir);
        QDir::setCurrent(workDir);
    }
    ~InProfile() {
        qputenv("XDG_CONFIG_HOME", config_);
        qputenv("XDG_CACHE_HOME", cache_);
        QDir::setCurrent(cwd_);
    }

private:
    QByteArray config_, cache_;
    QString cwd_;
};

class PhonebookUpdate : public RealProcess {
protected:
    // PhonebookPull --update --data-folder in RingWatch's profile, without any display.
    int Update(QString* said) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        for (const auto& [name, folder] : {std::pair{"XDG_CONFIG_HOME", "config"},
                                           {"XDG_DATA_HOME", "data"},
                                           {"XDG_RUNTIME_DIR", "run"},
                                           {"XDG_CACHE_HOME", "cache"}})
            env.insert(name, Home(folder));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(ringwatch.home());
        const QDir build = QFileInfo(QStringLiteral(RINGWATCH_BINARY)).dir();
        process.start(build.filePath("../importer/PhonebookPull"), {"--update", "--data-folder"});
        if (!process.waitForFinished(90000))
            return -1;
        *said = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }

    // A call from the router's syslog, and the name RingWatch said for it ("" for none).
    ::testing::AssertionResult Named(const QString& number, const QString& name) {
        const QString call = "call from " + number;
        const qsizetype before = ringwatch.output().count(call);
        router.sendTo(kSyslogPort, ("TEL[**/*] InComing Call from " + number).toUtf8());
        if (!WaitUntil([&] { return ringwatch.output().count(call) > before; }, 10000))
            return ::testing::AssertionFailure() << "no call:\n"
                                                 << ringwatch.output().toStdString();
        const QString expected = call + (name.isEmpty() ? " to" : " (" + name + ") to");
        const QString output = ringwatch.output();
        if (output.mid(output.lastIndexOf(call)).startsWith(expected))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "not " << expected.toStdString() << ":\n"
                                             << output.toStdString();
    }

    UdpPeer router;
};

TEST_F(PhonebookUpdate, ServerChangesReachTheRunningRingWatchAndAFailureWritesNothing) {
    RINGWATCH_REQUIRE_PEER(!RadicaleServer::Binary().isEmpty(), "radicale");
    RadicaleServer server;
    QString error;
    ASSERT_TRUE(StartWithBook(server, "work", "仕事",
                              {{"a.vcf", sample::Card("a", u"取引先 一郎", "03-5555-0001")},
                               {"b.vcf", sample::Card("b", u"Acme", "03-1234-0000")},
                               {"c.vcf", sample::Card("c", u"辞めた人", "045-000-0000")}},
                              &error));
    const QString book = QDir(ringwatch.dataFolder()).filePath("address.lst");
    const QByteArray hand = EncodeCp932(QString::fromUtf16(u"0311112222,山田太郎\r\n"));
    {
        // The window's import of the book, once, in the data folder as the menu entry has it.
        InProfile profile(ringwatch.home(), ringwatch.dataFolder());
        ASSERT_TRUE(WriteFile("address.lst", hand));
        ImporterSettings settings = ImporterSettings::Load();
        settings.CaFile = server.caFile();
        // The timer's run reads the same deploy-time settings file.
        QSettings file(ImporterSettings::FilePath(), QSettings::IniFormat);
        file.setValue("CaFile", server.caFile());
        file.setValue("TimeoutSec", 5); // a server that hangs fails the run soon
        file.sync();
        phonebookpull::ImportSession session(settings);
        QSignalSpy finished(&session, &phonebookpull::ImportSession::finished);
        ImportRequest request;
        request.source = ContactSource::CardDav;
        request.server = server.base();
        request.user = "taro";
        request.password = "app-Pa55";
        request.book = server.collectionUrl("work");
        request.bookName = QString::fromUtf16(u"仕事");
        session.Import(request);
        ASSERT_TRUE(WaitUntil([&] { return !finished.isEmpty(); }, 30000));
    }
    ASSERT_TRUE(ringwatch.Start({"--headless", "--data-folder"}));
    ASSERT_TRUE(
        WaitUntil([&] { return ringwatch.output().contains("running without windows"); }, 10000));
    EXPECT_TRUE(Named("0312340000", "Acme"));

    // On the server: one renamed, one added, one deleted; then the timer's run.
    ASSERT_TRUE(server.PutCards("work",
                                {{"b.vcf", sample::Card("b", u"Acme Japan", "03-1234-0000")},
                                 {"d.vcf", sample::Card("d", u"新しい人", "06-1234-5678")}},
                                &error));
    ASSERT_TRUE(server.DeleteCard("work", "c.vcf", &error)) << error.toStdString();
    QString said;
    ASSERT_EQ(Update(&said), 0) << said.toStdString();
    EXPECT_TRUE(said.contains(QString::fromUtf16(u"取り込み元 1 件を読み直しました。"
                                                 u"新しい行 2 件、なくなった行 2 件。")))
        << said.toStdString();
    EXPECT_EQ(said.count('\n'), 1) << "one line";
    EXPECT_TRUE(ReadBytes(book).startsWith(hand)) << "the hand-written line stays, in CP932";
    EXPECT_TRUE(Named("0312340000", "Acme Japan"));
    EXPECT_TRUE(Named("0612345678", QString::fromUtf16(u"新しい人")));
    EXPECT_TRUE(Named("0450000000", QString()));
    EXPECT_TRUE(Named("0311112222", QString::fromUtf16(u"山田太郎")));

    // Nothing changed: nothing written, no copy made.
    const qsizetype copies = DatedBackups(book).size();
    const QByteArray refreshed = ReadBytes(book);
    ASSERT_EQ(Update(&said), 0) << said.toStdString();
    EXPECT_TRUE(said.contains(QString::fromUtf16(u"変わった連絡先はありません")))
        << said.toStdString();
    EXPECT_EQ(DatedBackups(book).size(), copies);

    // The server away: a failure, said, and the book byte for byte as it was.
    ASSERT_TRUE(server.PutCards(
        "work", {{"e.vcf", sample::Card("e", u"届かない人", "0120-111-222")}}, &error));
    server.Pause();
    const int status = Update(&said);
    server.Resume();
    EXPECT_NE(status, 0) << said.toStdString();
    EXPECT_TRUE(said.contains(QString::fromUtf16(u"は書き換えていません"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QString::fromUtf16(u"仕事"))) << said.toStdString();
    EXPECT_EQ(ReadBytes(book), refreshed);
    EXPECT_EQ(DatedBackups(book).size(), copies);
}

} // namespace

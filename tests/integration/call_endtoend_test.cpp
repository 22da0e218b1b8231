// A call from the outside to the end: Kamailio offers it to the logged-in RingWatch window,
// which shows the balloon, logs it and writes the call file.
#include "common/textfile.h"
#include "monitor/ui/trayicon.h"
#include "testkit/kamailio.h"
#include "tests/support/formfixture.h"
#include "tests/support/require.h"

#include <QPlainTextEdit>

namespace {

class EndToEnd : public FormFixture {
protected:
    void SetUp() override {
        REQUIRE_KAMAILIO();
        FormFixture::SetUp();
        QString error;
        bool started = false;
        for (int attempt = 0; attempt < 3 && !started; ++attempt)
            started = registrar.Start(FreeUdpPort(), "ringwatch.test", "pw-e2e", &error);
        ASSERT_TRUE(started) << error.toStdString();
        registrarPort = registrar.port();
        RegWriteProtected("Password", "pw-e2e");
        RegWriteBool("AutoConnect", true);
        RegWriteBool("HistoryFile", true);
        ASSERT_TRUE(WriteTextFile("address.lst", {"0312345678,山田 太郎", "0501234567,佐藤"},
                                  TextEncoding::Cp932));
    }

    void Call(const QString& from, const QString& branch) {
        caller.sendTo(registrar.port(),
                      sample::CallerInvite(registrar.port(), caller.port(), from, branch));
    }

    KamailioRegistrar registrar;
    UdpPeer caller;
};

TEST_F(EndToEnd, InviteBecomesBalloonLogAndCallFile) {
    TMainForm& f = Create();
    ASSERT_TRUE(WaitUntil([&] { return f.controller().IsConnected(); }))
        << registrar.output().toStdString();
    ASSERT_EQ(f.controller().Tray().Image(), TrayState::kOnline);

    Call("\"0312345678\" <sip:0312345678@127.0.0.1>", "known1");
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists("data.txt"); }))
        << registrar.output().toStdString();
    EXPECT_EQ(f.controller().Tray().Balloon().title, "山田");
    EXPECT_TRUE(f.controller().Tray().Balloon().text.startsWith("0312345678\r\n"));
    EXPECT_EQ(f.controller().Tray().Image(), TrayState::kCallOnline);
    TextFileContent callFile, log;
    ASSERT_TRUE(ReadTextFile("data.txt", &callFile));
    EXPECT_EQ(callFile.lines, (QStringList{"山田", "1"}));
    f.controller().SettleFiles(); // the call log follows the call file
    ASSERT_TRUE(ReadTextFile("history.txt", &log));
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].endsWith(",0312345678"));

    // The registrar repeats the unanswered offer; the repeats make no new call.
    SpinEvents(1700);
    ASSERT_TRUE(ReadTextFile("data.txt", &callFile));
    EXPECT_EQ(callFile.lines.value(1), "1");

    // A withheld number. (Its repeats now alternate with the first call's, and only the last
    // offer is remembered; so the state is read the moment the second call is handled.)
    Call("\"Anonymous\" <sip:anonymous@anonymous.invalid>", "withheld1");
    QStringList logAtSecondCall;
    ASSERT_TRUE(WaitUntil([&] {
        TextFileContent c;
        if (!ReadTextFile("data.txt", &c) || c.lines.value(1) != "2")
            return false;
        callFile = c;
        logAtSecondCall = SplitTextLines(f.History->toPlainText());
        return true;
    }));
    EXPECT_EQ(callFile.lines, (QStringList{"非通知着信", "2"}));
    ASSERT_EQ(logAtSecondCall.size(), 2);
    EXPECT_TRUE(logAtSecondCall[1].endsWith(",Anonymous"));
}

} // namespace

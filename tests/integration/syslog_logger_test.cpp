// Router syslog lines as a real syslog sender writes them: util-linux logger over UDP.
#include "tests/support/controllerfixture.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

class SyslogFromLogger : public ControllerFixture {};

TEST_F(SyslogFromLogger, Rfc3164AndRfc5424LinesBecomeCalls) {
    if (QStandardPaths::findExecutable("logger").isEmpty())
        GTEST_SKIP() << "logger (bsdutils) is not installed";
    // Calls reach the history only with this setting on; without it the wait for a new line below
    // would time out.
    RegWriteBool("HistoryFile", true);
    RingWatchController& c = Start();
    const QString port = QString::number(c.Syslog().Port());
    const struct {
        const char* format;
        const char* number;
    } lines[] = {{"--rfc3164", "0311112222"}, {"--rfc5424", "0633334444"}};
    int expected = 0;
    for (const auto& line : lines) {
        QProcess logger;
        // -d sends over UDP, and -n with -P aims at the controller's own port instead of the local
        // syslog socket.
        logger.start("logger", {"-d", "-n", "127.0.0.1", "-P", port, line.format, "-t", "router",
                                QString("TEL[**/*] InComing Call from %1").arg(line.number)});
        ASSERT_TRUE(logger.waitForFinished(10000));
        ASSERT_EQ(logger.exitCode(), 0) << logger.readAllStandardError().toStdString();
        ++expected;
        // The exit code shows only that logger ran without error, so the call itself is awaited;
        // history accumulates, giving 1 line, then 2.
        ASSERT_TRUE(WaitUntil([&] { return c.Calls().History().Lines().size() == expected; }))
            << line.format;
        // The comma pins the whole last field: ",0311112222" fails if header text or extra digits
        // cling to the number.
        EXPECT_TRUE(c.Calls().History().Lines().last().endsWith(QString(",") + line.number))
            << line.format;
    }
}

} // namespace

// One path for what the user is told: logged once (under its category and level), emitted once.
#include "common/logging.h"
#include "monitor/app/notices.h"
#include "testkit/messagelog.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

TEST(NoticesTest, LoggedOnceAndEmittedOnce) {
    Notices notices;
    QSignalSpy said(&notices, &Notices::said);
    MessageLog log;
    const struct {
        Notice notice;
        QString line; // as standard error shows it; empty: nothing
    } cases[] = {
        {{.severity = Notice::Severity::Warning, .text = "着信連絡メールの送信に失敗しました"}, ""},
        {{.severity = Notice::Severity::Status,
          .text = "中継できません: x",
          .logLine = "relay broadcast failed: x",
          .category = &lcCall},
         "relay broadcast failed: x"},
        {{.severity = Notice::Severity::Error,
          .text = "Address in use",
          .logLine = "log-in: cannot listen on UDP port 5983: Address in use",
          .category = &lcSip},
         "log-in: cannot listen on UDP port 5983: Address in use"},
        {{.showSettings = true}, ""},
    };
    qsizetype lines = 0;
    for (const auto& c : cases) {
        notices.Say(c.notice);
        if (!c.line.isEmpty())
            ++lines;
        EXPECT_EQ(log.messages().size(), lines) << c.notice.text.toStdString();
        if (!c.line.isEmpty()) {
            EXPECT_EQ(log.messages().last(), c.line);
        }
        ASSERT_EQ(said.size(), &c - cases + 1);
        const auto emitted = said.last()[0].value<Notice>();
        EXPECT_EQ(emitted.text, c.notice.text);
        EXPECT_EQ(emitted.severity, c.notice.severity);
        EXPECT_EQ(emitted.showSettings, c.notice.showSettings);
    }
}

// The line is a warning under its category, so that a journal sorts it as before.
TEST(NoticesTest, LineIsAWarningUnderItsCategory) {
    Notices notices;
    QList<std::pair<QtMsgType, QString>> seen;
    static QList<std::pair<QtMsgType, QString>>* sink = nullptr;
    sink = &seen;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString&) {
            sink->append({type, QString::fromLatin1(context.category)});
        });
    notices.Say({.logLine = "a", .category = &lcSip});
    notices.Say({.logLine = "b"}); // the program's own, by default
    qInstallMessageHandler(previous);
    EXPECT_EQ(seen, (QList<std::pair<QtMsgType, QString>>{{QtWarningMsg, "ringwatch.sip"},
                                                          {QtWarningMsg, "ringwatch.main"}}));
}

} // namespace

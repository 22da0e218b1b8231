#include "common/logging.h"
#include "common/statelines.h"
#include "testkit/messagelog.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

class StateLines : public ::testing::Test {
protected:
    void SetUp() override {
        SetStateFolding(kWindow, [this] { return now; });
    }
    void TearDown() override { SetStateFolding(10 * 60 * 1000, nullptr); }
    static constexpr qint64 kWindow = 10 * 60 * 1000;
    static constexpr qint64 kMinute = 60 * 1000;
    qint64 now = 5'000'000;
};

// A line is shown three times in its ten minutes, then counted; once the minutes are over the
// count is said with it, whether the line comes again then or a flush finds it; a line quiet for
// the whole window is said plainly again.
TEST_F(StateLines, ALineSaidAgainAndAgainIsCountedAndTheCountSaidLater) {
    MessageLog log;
    const QString lost = "router 192.168.1.1 does not answer; logging in again";
    const QString back = "logged in to 192.168.1.1";
    const struct {
        qint64 minute;
        const char* line; // nullptr: a flush
        const char* said; // the new lines, joined by "|"
    } steps[] = {
        {0, "lost", "lost"},
        {0, "back", "back"},
        {1, "lost", "lost"},
        {1, "back", "back"},
        {2, "lost", "lost"},
        {3, "lost", ""},
        {4, "lost", ""},
        {9, nullptr, ""},
        {10, nullptr, "lost (and 2 more times since *)"},
        {12, "lost", "lost"},
        {13, "lost", "lost"},
        {14, "lost", ""},
        {21, "lost", "lost (and 1 more times since *)"},
        {40, "back", "back"},
    };
    qsizetype seen = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE("minute " + std::to_string(step.minute));
        now = 5'000'000 + step.minute * kMinute;
        if (step.line)
            SayState(lcMain, QString(step.line) == "lost" ? lost : back);
        else
            SayFoldedStates();
        QStringList said = log.messages().mid(seen);
        seen = log.messages().size();
        QString expected = QString(step.said).replace("lost", lost).replace("back", back);
        const QString pattern =
            "^" + QRegularExpression::escape(expected).replace("\\*", "\\d\\d:\\d\\d:\\d\\d") + "$";
        EXPECT_TRUE(QRegularExpression(pattern).match(said.join('|')).hasMatch())
            << said.join('|').toStdString() << "\nexpected " << expected.toStdString();
    }
}

// The same words in another part of the program are another line; at the end every count is
// said, its minutes over or not.
TEST_F(StateLines, CategoriesApartAndEverythingSaidAtTheEnd) {
    MessageLog log;
    SayState(lcMain, "not logged in to x");
    SayState(lcSip, "not logged in to x");
    EXPECT_EQ(log.messages().size(), 2);
    for (int again = 0; again < 3; ++again) {
        now += kMinute;
        SayState(lcSip, "not logged in to x");
    }
    EXPECT_EQ(log.messages().size(), 4) << "shown three times";
    SayFoldedStates(true);
    ASSERT_EQ(log.messages().size(), 5);
    EXPECT_TRUE(log.messages()[4].startsWith("not logged in to x (and 1 more times since "));
}

} // namespace

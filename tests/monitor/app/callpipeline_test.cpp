// The call pipeline on its own, in a throw-away profile: a source and sinks of the test's own
// registered with it, no controller, no window.
#include "common/textfile.h"
#include "monitor/app/callmailer.h"
#include "monitor/app/callpipeline.h"
#include "monitor/app/notices.h"
#include "monitor/app/settingskeeper.h"
#include "monitor/store/regstore.h"
#include "monitor/store/versioninfo.h"
#include "testkit/files.h"
#include "testkit/tempprofile.h"

#include <QDir>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// A source the program does not have: registered in one place, its calls are handled as any
// other source's.
class DoorbellSource : public CallSource {
public:
    void Ring(const QString& getNo, const QString& myNo) {
        emit callArrived({QStringLiteral("doorbell"), getNo, myNo});
    }
};

// A sink of the test's own: each call it is told of, with the call log as it was by then.
class RecordingSink : public CallSink {
public:
    explicit RecordingSink(const CallPipeline& pipeline) : pipeline_(pipeline) {}
    void CallHandled(const CallEvent& call) override {
        calls.append(call);
        loggedBefore.append(pipeline_.History().Lines().size());
    }
    QList<CallEvent> calls;
    QList<qsizetype> loggedBefore;

private:
    const CallPipeline& pipeline_;
};

class Pipeline : public ::testing::Test {
protected:
    void Begin() {
        settings.Start({"RingWatch"}, QString());
        pipeline.AddSource(source);
        pipeline.AddSink(first);
        pipeline.AddSink(second);
        pipeline.Start();
    }

    TempProfile profile;
    Notices notices;
    SettingsKeeper settings{notices};
    ProgramIdentity identity;
    CallMailer mailer{settings.Settings(), identity, notices, {}};
    CallPipeline pipeline{settings, mailer};
    DoorbellSource source;
    RecordingSink first{pipeline}, second{pipeline};
};

// A call from the new source: numbers cleaned, the caller named from the book, the call file
// written before the call is shown, the call logged, then every sink told, in their order.
TEST_F(Pipeline, SourceOfItsOwnIsHandledAndSinksFollow) {
    RegWriteBool("HistoryFile", true);
    ASSERT_TRUE(WriteTextFile("address.lst", {"0312345678,山田"}, TextEncoding::Cp932));
    Begin();
    QSignalSpy handled(&pipeline, &CallPipeline::callHandled);
    QStringList fileWhenShown;
    QObject::connect(&pipeline, &CallPipeline::callHandled,
                     [&] { fileWhenShown.append(ReadAll("data.txt")); });
    const QDateTime before = QDateTime::currentDateTime();
    source.Ring("03\r\n1234\x1B"
                "5678",
                "0501234567\n");

    ASSERT_EQ(handled.size(), 1);
    const auto call = handled[0][0].value<CallEvent>();
    EXPECT_EQ(call.source, "doorbell");
    EXPECT_EQ(call.getNo, "0312345678") << "cleaned as every number from outside";
    EXPECT_EQ(call.myNo, "0501234567");
    EXPECT_EQ(call.name, "山田");
    EXPECT_EQ(call.title, "山田");
    EXPECT_TRUE(call.text.startsWith("0312345678\r\n"));
    EXPECT_TRUE(call.text.endsWith("着信アリ！"));
    EXPECT_GE(call.time, before.addSecs(-1));
    EXPECT_TRUE(call.handled);
    EXPECT_EQ(fileWhenShown, QStringList{"山田\n1"}) << "the call file first";

    for (const RecordingSink* sink : {&first, &second}) {
        ASSERT_EQ(sink->calls.size(), 1);
        EXPECT_EQ(sink->calls[0].getNo, "0312345678");
        EXPECT_EQ(sink->calls[0].name, "山田");
        EXPECT_TRUE(sink->calls[0].handled);
        EXPECT_EQ(sink->loggedBefore[0], 1) << "told once the call was logged";
    }
    EXPECT_TRUE(pipeline.History().Lines().value(0).endsWith(",0312345678"));
}

// A step that fails ends the handling: the call is still shown, logged and handed on, as not
// handled, so that a sink such as the relay passes it over.
TEST_F(Pipeline, FailedCallFileIsHandedOnAsNotHandled) {
    RegWriteBool("HistoryFile", true);
    ASSERT_TRUE(QDir().mkdir("data.txt")); // the call file cannot be written
    Begin();
    QSignalSpy handled(&pipeline, &CallPipeline::callHandled);
    source.Ring("0399999999", "");
    ASSERT_EQ(handled.size(), 1);
    EXPECT_FALSE(handled[0][0].value<CallEvent>().handled);
    ASSERT_EQ(first.calls.size(), 1);
    EXPECT_FALSE(first.calls[0].handled);
    EXPECT_EQ(first.calls[0].title, "0399999999");
    EXPECT_EQ(pipeline.History().Lines().size(), 1) << "logged all the same";

    // Another action: nothing fails, the call is handled.
    settings.SetEventMode(7);
    source.Ring("0388888888", "");
    EXPECT_TRUE(first.calls.last().handled);
}

} // namespace

#include "monitor/calls/calllogfile.h"
#include "testkit/files.h"
#include "testkit/filesizelimit.h"
#include "testkit/tempprofile.h"

#include <QFile>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>

namespace {

const QString kPath = QStringLiteral("history.txt");

ino_t Inode(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString Line(int n) {
    return QStringLiteral("27/01/04 10:00:00,03%1").arg(n, 8, 10, QChar('0'));
}

// One call logged as the pipeline logs it: in memory, then in the file.
CallLogFile::Appended Log(CallLog& log, CallLogFile& file, const QString& line) {
    const qsizetype dropped = log.Append(line);
    QString error;
    const CallLogFile::Appended appended = file.Append(log, dropped, kPath, &error);
    EXPECT_TRUE(appended.written) << error.toStdString();
    return appended;
}

// Calls are appended to the file they left, in the encoding it was read in (its byte-order mark
// once, at the top): after every call the file is exactly what a rewrite of the log would write,
// and it is the same file (no copy made).
TEST(CallLogFile, CallsAreAppendedInTheFilesEncoding) {
    struct Case {
        const char* name;
        std::optional<TextEncoding> before; // the file at start; none: missing
    };
    for (const Case& c :
         {Case{"missing", std::nullopt}, Case{"utf-8", TextEncoding::Utf8},
          Case{"cp932", TextEncoding::Cp932}, Case{"utf-16le", TextEncoding::Utf16LE},
          Case{"utf-8 bom", TextEncoding::Utf8Bom}}) {
        SCOPED_TRACE(c.name);
        TempProfile profile;
        if (c.before) {
            ASSERT_TRUE(WriteTextFile(kPath, {"26/12/17 09:00:00,0312345678,山田"}, *c.before));
        }
        CallLog log;
        ASSERT_TRUE(log.Load(kPath));
        EXPECT_EQ(log.AsWritten(), c.before.has_value());
        CallLogFile file;
        file.Adopt(log, kPath);
        const ino_t inode = Inode(kPath);
        for (int n = 1; n <= 3; ++n) {
            const CallLogFile::Appended appended = Log(log, file, Line(n) + "，非通知");
            EXPECT_FALSE(appended.rewriteDue) << n;
            EXPECT_EQ(Bytes(kPath), EncodeTextFile(log.Lines(), log.Encoding())) << n;
            if (c.before) {
                EXPECT_EQ(Inode(kPath), inode) << "appended, not replaced";
            }
        }
        TextFileContent read;
        ASSERT_TRUE(ReadTextFile(kPath, &read));
        EXPECT_EQ(read.encoding, c.before.value_or(TextEncoding::Utf8));
    }
}

// Where an append cannot leave the log in the file (the oldest line cut at the cap), the line is
// appended all the same, so that the call is in the file at once, and the rewrite that cuts the
// oldest is due; it leaves the newest 1000.
TEST(CallLogFile, AtTheCapTheLineComesFirstAndTheCutFollows) {
    TempProfile profile;
    QStringList full;
    for (int n = 1; n <= kHistoryCap; ++n)
        full << Line(n);
    ASSERT_TRUE(WriteTextFile(kPath, full));
    CallLog log;
    ASSERT_TRUE(log.Load(kPath));
    CallLogFile file;
    file.Adopt(log, kPath);

    const CallLogFile::Appended appended = Log(log, file, Line(1001));
    EXPECT_TRUE(appended.rewriteDue);
    TextFileContent read;
    ASSERT_TRUE(ReadTextFile(kPath, &read));
    EXPECT_EQ(read.lines.size(), kHistoryCap + 1) << "the new call in the file before the cut";
    EXPECT_EQ(read.lines.last(), Line(1001));

    QString error;
    ASSERT_TRUE(file.Rewrite(log, kPath, &error)) << error.toStdString();
    EXPECT_EQ(Bytes(kPath), EncodeTextFile(log.Lines()));
    EXPECT_EQ(log.Lines().first(), Line(2));
    EXPECT_TRUE(Log(log, file, Line(1002)).rewriteDue) << "each call at the cap cuts";
}

// The file is rewritten whole, at once, where it is not what this program left: a file read
// at start that a rewrite would not write back as it is (LF line ends, no final line break), one
// changed by another program meanwhile, and lines edited by hand in memory (their rewrite due).
TEST(CallLogFile, AFileNotAsLeftIsRewrittenWhole) {
    TempProfile profile;
    struct Case {
        const char* name;
        QByteArray atStart;
        QByteArray meanwhile; // written by someone else after the start
        bool editByHand;
    };
    for (const Case& c : {
             Case{"lf", "26/12/17 09:00:00,01\n26/12/17 09:00:01,02\n", {}, false},
             Case{"no final break", "26/12/17 09:00:00,01\r\n26/12/17 09:00:01,02", {}, false},
             Case{"changed by another", "26/12/17 09:00:00,01\r\n", "edited elsewhere\r\n", false},
             Case{"edited by hand", "26/12/17 09:00:00,01\r\n", {}, true},
         }) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFile(kPath, c.atStart));
        CallLog log;
        ASSERT_TRUE(log.Load(kPath));
        CallLogFile file;
        file.Adopt(log, kPath);
        if (!c.meanwhile.isEmpty()) {
            ASSERT_TRUE(WriteFile(kPath, c.meanwhile));
        }
        if (c.editByHand)
            log.Replace({"26/12/17 08:00:00,edited"});
        const CallLogFile::Appended appended = Log(log, file, Line(9));
        QString error;
        if (appended.rewriteDue) {
            ASSERT_TRUE(file.Rewrite(log, kPath, &error)) << error.toStdString();
        }
        EXPECT_EQ(Bytes(kPath), EncodeTextFile(log.Lines()));
        EXPECT_EQ(log.Lines().last(), Line(9));
        // From here on, appended.
        EXPECT_FALSE(Log(log, file, Line(10)).rewriteDue);
        EXPECT_EQ(Bytes(kPath), EncodeTextFile(log.Lines()));
    }
}

// A rewrite of an older copy of the log never drops a call appended after that copy was taken;
// the newer copy's rewrite is the one that counts.
TEST(CallLogFile, ALateRewriteNeverDropsANewerCall) {
    TempProfile profile;
    CallLog log;
    CallLogFile file;
    for (int n = 1; n <= kHistoryCap; ++n)
        Log(log, file, Line(n));
    Log(log, file, Line(1001));
    const CallLog older = log; // handed to the saver, which is late
    ASSERT_TRUE(Log(log, file, Line(1002)).rewriteDue);
    QString error;
    ASSERT_TRUE(file.Rewrite(older, kPath, &error)) << error.toStdString();
    TextFileContent read;
    ASSERT_TRUE(ReadTextFile(kPath, &read));
    EXPECT_EQ(read.lines.last(), Line(1002)) << "the newer call stays";
    ASSERT_TRUE(file.Rewrite(log, kPath, &error));
    EXPECT_EQ(Bytes(kPath), EncodeTextFile(log.Lines()));
}

// The same with the rewrites on a thread of their own while calls come past the cap: after
// every call the file ends with that call's line, and the last rewrite leaves the log.
TEST(CallLogFile, RewritesOnAnotherThreadKeepEveryCall) {
    TempProfile profile;
    CallLog log;
    ASSERT_TRUE(log.Load(kPath));
    CallLogFile file;
    file.Adopt(log, kPath);
    std::mutex mutex;
    std::optional<CallLog> handed;
    std::atomic<bool> done{false};
    std::atomic<int> rewrites{0};
    std::thread saver([&] {
        while (!done) {
            std::optional<CallLog> copy;
            {
                std::lock_guard lock(mutex);
                copy.swap(handed);
            }
            if (!copy) {
                std::this_thread::yield();
                continue;
            }
            QString error;
            EXPECT_TRUE(file.Rewrite(*copy, kPath, &error)) << error.toStdString();
            ++rewrites;
        }
    });
    const int calls = kHistoryCap + 500;
    int lost = 0;
    for (int n = 1; n <= calls; ++n) {
        const CallLogFile::Appended appended = Log(log, file, Line(n));
        if (appended.rewriteDue) {
            std::lock_guard lock(mutex);
            handed = log;
        }
        TextFileContent read;
        if (!ReadTextFile(kPath, &read) || read.lines.isEmpty() || read.lines.last() != Line(n))
            ++lost;
    }
    done = true;
    saver.join();
    EXPECT_EQ(lost, 0);
    EXPECT_GT(rewrites.load(), 0);
    QString error;
    ASSERT_TRUE(file.Rewrite(log, kPath, &error));
    EXPECT_EQ(Bytes(kPath), EncodeTextFile(log.Lines()));
    EXPECT_EQ(log.Lines().size(), kHistoryCap);
}

// A line that does not fit on the disk is taken back whole: the file stays as it was, the
// failure is said, and the next call once there is room brings the file up to the log.
TEST(CallLogFile, ALineThatDoesNotFitIsTakenBack) {
    TempProfile profile;
    const QByteArray start = EncodeTextFile({Line(1)});
    ASSERT_TRUE(WriteFile(kPath, start));
    CallLog log;
    ASSERT_TRUE(log.Load(kPath));
    CallLogFile file;
    file.Adopt(log, kPath);
    {
        const FileSizeLimit limit(start.size() + 10); // half a line more
        const qsizetype dropped = log.Append(Line(2));
        QString error;
        const CallLogFile::Appended appended = file.Append(log, dropped, kPath, &error);
        EXPECT_FALSE(appended.written);
        EXPECT_TRUE(appended.rewriteDue);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(Bytes(kPath), start) << "no half line left";
    }
    Log(log, file, Line(3));
    EXPECT_EQ(Bytes(kPath), EncodeTextFile({Line(1), Line(2), Line(3)}));
}

// A FIFO at the name is refused at once, never waited on, and left as it is.
TEST(CallLogFile, AFifoIsRefusedNotWaitedOn) {
    TempProfile profile;
    ASSERT_EQ(::mkfifo(QFile::encodeName(kPath).constData(), 0600), 0);
    CallLog log;
    CallLogFile file;
    const qsizetype dropped = log.Append(Line(1));
    QString error;
    const CallLogFile::Appended appended = file.Append(log, dropped, kPath, &error);
    EXPECT_FALSE(appended.written);
    EXPECT_TRUE(error.contains("FIFO")) << error.toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(kPath).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

} // namespace

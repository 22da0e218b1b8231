#include "common/owntemporary.h"
#include "common/textfile.h"
#include "testkit/filesizelimit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Bytes(const char* s, size_t n) {
    return QByteArray(s, qsizetype(n));
}

QStringList L(std::initializer_list<const char16_t*> lines) {
    QStringList out;
    for (const char16_t* l : lines)
        out.append(QString::fromUtf16(l));
    return out;
}

struct DecodeCase {
    const char* name;
    QByteArray bytes;
    TextEncoding encoding;
    QStringList lines;
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, LinesAndEncoding) {
    const DecodeCase& c = GetParam();
    const TextFileContent content = DecodeTextFile(c.bytes);
    EXPECT_EQ(content.encoding, c.encoding);
    EXPECT_EQ(content.lines, c.lines);
}

// 山田 in the different encodings
#define YAMADA_UTF8 "\xE5\xB1\xB1\xE7\x94\xB0"
#define YAMADA_SJIS "\x8E\x52\x93\x63"

const DecodeCase kDecodeCases[] = {
    {"utf8_plain", QByteArray("0300000000," YAMADA_UTF8 "\r\n"), TextEncoding::Utf8,
     L({u"0300000000,山田"})},
    {"utf8_bom",
     QByteArray("\xEF\xBB\xBF"
                "a\r\n" YAMADA_UTF8 "\r\n"),
     TextEncoding::Utf8Bom, L({u"a", u"山田"})},
    {"utf16le_bom",
     Bytes("\xFF\xFE"
           "a\0\r\0\n\0\x71\x5C\x30\x75\r\0\n\0",
           16),
     TextEncoding::Utf16LE, L({u"a", u"山田"})},
    {"utf16be_bom",
     Bytes("\xFE\xFF"
           "\0a\0\r\0\n\x5C\x71\x75\x30",
           12),
     TextEncoding::Utf16BE, L({u"a", u"山田"})},
    {"cp932_with_nec_extension", QByteArray("0300000000," YAMADA_SJIS "\x87\x40\r\n"),
     TextEncoding::Cp932, L({u"0300000000,山田①"})},
    {"mixed_line_ends", QByteArray("a\r\nb\rc\nd"), TextEncoding::Utf8,
     L({u"a", u"b", u"c", u"d"})},
    {"final_break_adds_no_line", QByteArray("a\n"), TextEncoding::Utf8, L({u"a"})},
    {"empty_lines_kept", QByteArray("\r\n\r\na\r\n\n"), TextEncoding::Utf8,
     L({u"", u"", u"a", u""})},
    {"lf_cr_is_two_breaks", QByteArray("a\n\rb"), TextEncoding::Utf8, L({u"a", u"", u"b"})},
    {"empty_file", QByteArray(), TextEncoding::Utf8, L({})},
    {"bom_only", QByteArray("\xEF\xBB\xBF"), TextEncoding::Utf8Bom, L({})},
    {"invalid_utf8_is_cp932", QByteArray("a\x82\xA0"), TextEncoding::Cp932, L({u"aあ"})},
    // A UTF-8 file with a damaged byte (a cut character, a stray byte) stays UTF-8.
    {"utf8_with_a_cut_character_stays_utf8",
     QByteArray(YAMADA_UTF8 "\r\n\xE5\xB1,0312345678\r\n" YAMADA_UTF8 "\xE5\x88\x9D\r\n"),
     TextEncoding::Utf8, L({u"山田", u"\uFFFD\uFFFD,0312345678", u"山田初"})},
    {"utf8_with_a_stray_byte_stays_utf8",
     QByteArray("26/12/17 10:00:00,0312345678," YAMADA_UTF8 "\xFF\r\n"), TextEncoding::Utf8,
     L({u"26/12/17 10:00:00,0312345678,山田\uFFFD"})},
};

INSTANTIATE_TEST_SUITE_P(Files, DecodeTest, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct EncodeCase {
    const char* name;
    TextEncoding encoding;
    QByteArray bytes;
};

class EncodeTest : public ::testing::TestWithParam<EncodeCase> {};

// The writer's bytes exactly: CR LF after every line, the last one too, BOM only where the
// encoding has one.
TEST_P(EncodeTest, ExactBytesAndRoundTrip) {
    const EncodeCase& c = GetParam();
    const QStringList lines = L({u"0300000000,山田", u""});
    EXPECT_EQ(EncodeTextFile(lines, c.encoding), c.bytes);
    const TextFileContent back = DecodeTextFile(c.bytes);
    EXPECT_EQ(back.encoding, c.encoding);
    EXPECT_EQ(back.lines, lines);
}

const EncodeCase kEncodeCases[] = {
    {"utf8", TextEncoding::Utf8, QByteArray("0300000000," YAMADA_UTF8 "\r\n\r\n")},
    {"utf8_bom", TextEncoding::Utf8Bom,
     QByteArray("\xEF\xBB\xBF"
                "0300000000," YAMADA_UTF8 "\r\n\r\n")},
    {"cp932", TextEncoding::Cp932, QByteArray("0300000000," YAMADA_SJIS "\r\n\r\n")},
    {"utf16le", TextEncoding::Utf16LE,
     Bytes("\xFF\xFE"
           "0\0"
           "3\0"
           "0\0"
           "0\0"
           "0\0"
           "0\0"
           "0\0"
           "0\0"
           "0\0"
           "0\0"
           ",\0"
           "\x71\x5C\x30\x75\r\0\n\0\r\0\n\0",
           36)},
};

INSTANTIATE_TEST_SUITE_P(Encodings, EncodeTest, ::testing::ValuesIn(kEncodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EncodeTextFile, DefaultIsUtf8WithoutBom) {
    EXPECT_EQ(EncodeTextFile(L({u"a", u"b"})), QByteArray("a\r\nb\r\n"));
    EXPECT_EQ(EncodeTextFile({}), QByteArray());
}

TEST(EncodeTextFile, Cp932ReplacesWhatItCannotHold) {
    // é and an emoji have no CP932 code: each becomes one "?"; the rest is kept.
    EXPECT_EQ(EncodeTextFile(L({u"a\u00E9b\U0001F600c山"}), TextEncoding::Cp932),
              QByteArray("a?b?c\x8E\x52\r\n"));
}

// Lowers the process's file-size limit for its lifetime; writes past it fail with EFBIG.
class TextFileOnDisk : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
};

TEST_F(TextFileOnDisk, WriteThenReadKeepsEncoding) {
    const QString file = path("履歴.txt"); // a non-ASCII file name, also in the C locale
    const QStringList lines = L({u"26/12/17 10:00:00,0300000000", u"山田 ①"});
    QString error;
    ASSERT_TRUE(WriteTextFile(file, lines, TextEncoding::Cp932, &error)) << error.toStdString();
    TextFileContent content;
    ASSERT_TRUE(ReadTextFile(file, &content, &error)) << error.toStdString();
    EXPECT_EQ(content.encoding, TextEncoding::Cp932);
    EXPECT_EQ(content.lines, lines);
    ASSERT_TRUE(WriteTextFile(file, content.lines, content.encoding));
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_EQ(raw.readAll(), EncodeTextFile(lines, TextEncoding::Cp932));
}

TEST_F(TextFileOnDisk, FailedWriteLeavesOldFileWhole) {
    const QString file = path("history.txt");
    const QStringList old = L({u"old line 1", u"old line 2"});
    ASSERT_TRUE(WriteTextFile(file, old));
    // A file-size limit stands in for a full disk: the new content cannot be written whole,
    // whether it fails while written (big) or only when the buffer is flushed (small).
    QStringList big;
    for (int i = 0; i < 2000; ++i)
        big.append(QStringLiteral("26/12/17 10:00:00,0300000000,line %1").arg(i));
    const QStringList small = L({u"26/12/17 10:00:00,0300000000", u"26/12/17 10:01:00,0311112222"});
    for (const QStringList& lines : {big, small}) {
        QString error;
        bool ok;
        {
            FileSizeLimit limit(16);
            ok = WriteTextFile(file, lines, TextEncoding::Utf8, &error);
        }
        EXPECT_FALSE(ok) << lines.size();
        EXPECT_TRUE(error.contains("File too large")) << error.toStdString();
        TextFileContent content;
        ASSERT_TRUE(ReadTextFile(file, &content));
        EXPECT_EQ(content.lines, old) << lines.size();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("history.txt")});
    }
}

// A FIFO, a folder or a device at the name was put there on purpose: the write is refused and
// says what is there, whether synced or not, and nothing is left beside it.
TEST_F(TextFileOnDisk, WhatIsNotAFileIsNeverReplaced) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const struct {
        QString path;
        const char* said;
    } cases[] = {{path("fifo"), "is a FIFO, not a file"},
                 {path("folder"), "is a folder, not a file"},
                 {QStringLiteral("/dev/null"), "is a device, not a file"}};
    for (const auto& c : cases)
        for (const Durability durability : {Durability::Synced, Durability::Later}) {
            QString error;
            EXPECT_FALSE(WriteFileAtomically(c.path, "1\r\n", &error, durability));
            EXPECT_TRUE(error.contains(c.said)) << error.toStdString();
        }
    QFileInfo fifo(path("fifo"));
    EXPECT_FALSE(fifo.isFile());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{"fifo"});
}

// Only copies under the program's own names, of a process that ended, plain files of this user
// with one name, are removed after a kill; anything else that looks alike stays.
TEST_F(TextFileOnDisk, OnlyOwnStaleCopiesAreRemoved) {
    QProcess ended;
    ended.start("true", {});
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 gone = ended.processId(), live = QCoreApplication::applicationPid();
    ended.waitForFinished();
    const auto own = [&](qint64 pid, const char* tail = "ab12cd") {
        return QStringLiteral(".data.txt~rw%1.%2").arg(pid).arg(QLatin1String(tail));
    };
    const QStringList removed = {own(gone)};
    const QStringList kept = {own(live),         own(gone, "ab12c"), "data.txt.ab12cd",
                              "data.txt.backup", own(gone) + "x",    ".data.txt~rw.ab12cd"};
    for (const QString& name : removed + kept) {
        QFile file(path(name.toUtf8().constData()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A link or a second name under an own name leads to someone's file: left alone.
    const QString linked = own(gone, "link00"), second = own(gone, "hard00");
    ASSERT_TRUE(QFile::link(path("data.txt.backup"), path(linked.toUtf8().constData())));
    ASSERT_EQ(::link(QFile::encodeName(path("data.txt.ab12cd")).constData(),
                     QFile::encodeName(path(second.toUtf8().constData())).constData()),
              0);
    QStringList expected;
    for (const QString& name : removed)
        expected.append(path(name.toUtf8().constData()));
    EXPECT_EQ(RemoveStaleTemporaries(dir.path(), "data.txt"), expected);
    QStringList left = kept + QStringList{linked, second};
    left.sort();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
              left);
    // What this program writes carries such a name: a kill between making and renaming it
    // leaves nothing a later start would not remove.
    const QByteArray made = OwnTemporaryName(QFile::encodeName(path("data.txt")));
    EXPECT_TRUE(QFileInfo(QFile::decodeName(made)).fileName().startsWith(own(live, "")));
}

TEST_F(TextFileOnDisk, WriteIntoMissingFolderFails) {
    QString error;
    EXPECT_FALSE(
        WriteTextFile(path("no/such/folder/x.txt"), L({u"a"}), TextEncoding::Utf8, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(TextFileOnDisk, MissingFileIsAnError) {
    TextFileContent content;
    QString error;
    EXPECT_FALSE(ReadTextFile(path("absent.lst"), &content, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace

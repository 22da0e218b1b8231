// An import into an address book on disk: the hand-written lines and their encoding kept,
// several sources side by side, the dated copies, a kill between the writes, a damaged record.
#include "common/codepage.h"
#include "common/textfile.h"
#include "importer/export/backups.h"
#include "importer/export/bookrecordfile.h"
#include "importer/export/outputfile.h"
#include "testkit/files.h"
#include "testkit/tempprofile.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

const QString kBook = "address.lst";

Output Import(const QString& sourceId, const QStringList& lines, bool replaceAll = false) {
    ContactExportSummary summary;
    summary.contacts = summary.numbers = int(lines.size());
    return {kBook, lines, summary, 0, BookSource{sourceId, sourceId, {}}, replaceAll};
}

class BookFile : public ::testing::Test {
protected:
    TempProfile profile;
};

TEST_F(BookFile, HandWrittenCp932BookKeepsEveryLineAndItsEncoding) {
    const QByteArray hand = EncodeCp932(QString::fromUtf16(u"0311112222,山田太郎\r\n"
                                                           u"0120000000,会社の代表\r\n"));
    ASSERT_TRUE(WriteFile(kBook, hand));
    const QStringList vcard = {QString::fromUtf16(u"09012345678,佐藤"),
                               QString::fromUtf16(u"0311112222,山田（携帯の名前）")};
    ExportResult result = WriteOutput(Import("vcard:phone.vcf", vcard));
    ASSERT_EQ(result.kind, ExportResult::Kind::Written) << result.text.toStdString();
    EXPECT_TRUE(result.text.contains(
        QString::fromUtf16(u"手で書かれた行と同じ番号の 1 件は、手で書かれた行を残しました。")))
        << result.text.toStdString();
    EXPECT_EQ(ReadBytes(kBook), hand + EncodeCp932(QString::fromUtf16(u"09012345678,佐藤\r\n")));

    // A second source goes in beside the first; both stay CP932.
    result = WriteOutput(Import("carddav:work", {QString::fromUtf16(u"0455556666,取引先")}));
    ASSERT_EQ(result.kind, ExportResult::Kind::Written);
    // The first source refreshed: its changed contact follows, the rest stays byte for byte.
    result = WriteOutput(Import("vcard:phone.vcf", {QString::fromUtf16(u"09012345678,佐藤 花子")}));
    ASSERT_EQ(result.kind, ExportResult::Kind::Written);
    EXPECT_TRUE(result.text.contains(
        QString::fromUtf16(u"「vcard:phone.vcf」から: 新しい行 1 件、なくなった行 1 件。")))
        << result.text.toStdString();
    EXPECT_EQ(ReadBytes(kBook), hand + EncodeCp932(QString::fromUtf16(u"09012345678,佐藤 花子\r\n"
                                                                      u"0455556666,取引先\r\n")));
    TextFileContent content;
    ASSERT_TRUE(ReadTextFile(kBook, &content));
    EXPECT_EQ(content.encoding, TextEncoding::Cp932);
    EXPECT_EQ(BookContentsText(kBook),
              QString::fromUtf16(u"carddav:work 1 件、vcard:phone.vcf 1 件、手書き 2 件"));
    EXPECT_EQ(QFileInfo(BookRecordFilePath()).permissions() & 0077, 0)
        << "the record of names and numbers is the user's alone";
}

TEST_F(BookFile, ReplacingIsTheOldBehaviourOnRequest) {
    ASSERT_TRUE(WriteFile(kBook, "0311112222,hand\r\n0120000000,other\r\n"));
    const ExportResult result = WriteOutput(Import("vcard:a", {"09012345678,A"}, true));
    ASSERT_EQ(result.kind, ExportResult::Kind::Written);
    EXPECT_EQ(ReadBytes(kBook), "09012345678,A\r\n");
    EXPECT_TRUE(result.text.contains(
        QString::fromUtf16(u"ファイル全体を置き換えました（前の 2 行は残していません）。")));
}

// Only the program's own dated copies are counted and removed: a person's .bak, another
// name and a link that looks like a copy stay.
TEST_F(BookFile, DatedCopiesKeepTheLastFive) {
    ASSERT_TRUE(WriteFile("address.lst.bak", "mine\r\n"));
    ASSERT_TRUE(WriteFile("address.lst.old001", "mine too\r\n"));
    ASSERT_TRUE(WriteFile("target", "linked\r\n"));
    ASSERT_TRUE(QFile::link("target", "address.lst.20000101-000000.bak"));
    QByteArray before;
    for (int i = 0; i < 7; ++i) {
        before = ReadBytes(kBook);
        ASSERT_EQ(WriteOutput(Import("vcard:a", {QString("0900000000%1,A").arg(i)})).kind,
                  ExportResult::Kind::Written);
    }
    const QStringList copies = DatedBackups(kBook);
    ASSERT_EQ(copies.size(), kBackupGenerations);
    EXPECT_EQ(ReadBytes(copies.last()), before)
        << "the newest copy is what the last import replaced";
    EXPECT_EQ(ReadBytes(copies.first()), "09000000001,A\r\n") << "the oldest ones went";
    EXPECT_EQ(ReadBytes("address.lst.bak"), "mine\r\n");
    EXPECT_EQ(ReadBytes("address.lst.old001"), "mine too\r\n");
    EXPECT_TRUE(QFileInfo("address.lst.20000101-000000.bak").isSymLink());
    EXPECT_EQ(ReadBytes("target"), "linked\r\n");
}

// A kill after the record was written and before (or after) the file was replaced: the next
// import of the same source still replaces exactly its own lines, the hand-written stay once.
TEST_F(BookFile, AKillBetweenTheWritesLosesNothing) {
    const QString hand = "0311112222,hand";
    for (const bool fileWritten : {false, true}) {
        SCOPED_TRACE(fileWritten ? "killed before the record's last write"
                                 : "killed before the file was replaced");
        // A line by hand that equals one the source wrote before: only the record tells them
        // apart.
        const QString twin = "09011111111,old";
        ASSERT_TRUE(WriteFile(kBook, (hand + "\r\n").toUtf8()));
        QFile::remove(BookRecordFilePath());
        ASSERT_EQ(WriteOutput(Import("vcard:a", {twin})).kind, ExportResult::Kind::Written);
        ASSERT_TRUE(WriteFile(kBook, ReadBytes(kBook) + (twin + "\r\n").toUtf8()));
        // The import that is killed: the same steps as the program's, cut short.
        TextFileContent content;
        BookRecord record;
        QString error;
        ASSERT_TRUE(ReadTextFile(kBook, &content) && LoadBookRecord(kBook, &record, &error));
        const BookMerge merge = MergeIntoBook(content.lines, record,
                                              {"vcard:a", "vcard:a", {"09022222222,new"}, {}, {}});
        const QByteArray bytes = EncodeTextFile(merge.lines);
        ASSERT_TRUE(SavePendingRecord(kBook, merge.record, bytes, &error));
        if (fileWritten) {
            ASSERT_TRUE(WriteFileAtomically(kBook, bytes));
        }
        // The next import.
        ASSERT_EQ(WriteOutput(Import("vcard:a", {"09033333333,newest"})).kind,
                  ExportResult::Kind::Written);
        EXPECT_EQ(ReadBytes(kBook), (hand + "\r\n09033333333,newest\r\n" + twin + "\r\n").toUtf8());
        EXPECT_EQ(BookContentsText(kBook), QString::fromUtf16(u"vcard:a 1 件、手書き 2 件"));
    }
}

TEST_F(BookFile, ADamagedRecordStopsTheImportAndSaysWhy) {
    const QByteArray book = "0311112222,hand\r\n";
    ASSERT_TRUE(WriteFile(kBook, book));
    ASSERT_TRUE(WriteOutput(Import("vcard:a", {"09011111111,A"})).kind ==
                ExportResult::Kind::Written);
    const QByteArray written = ReadBytes(kBook);
    ASSERT_TRUE(WriteFile(BookRecordFilePath(), "{\"books\": [tru"));
    const qsizetype copies = DatedBackups(kBook).size();
    const ExportResult result = WriteOutput(Import("vcard:a", {"09022222222,B"}));
    EXPECT_EQ(result.kind, ExportResult::Kind::Failed);
    EXPECT_TRUE(result.text.contains(BookRecordFilePath())) << result.text.toStdString();
    EXPECT_TRUE(result.text.contains(QString::fromUtf16(u"壊れています")));
    EXPECT_EQ(ReadBytes(kBook), written) << "left as it was";
    EXPECT_EQ(DatedBackups(kBook).size(), copies);
}

} // namespace

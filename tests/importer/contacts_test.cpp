/*
 * Follows contacts from phone numbers as people write them to the files of an export.
 * NationalPhoneNumber brings a number to one form, ContactListLines pairs it with the name, leaves
 * repeats out and counts what it dropped, and ExportContacts writes that list in the chosen
 * format. Two spellings of a number have to end as the same text, or a repeat would get a second
 * line. The way back is checked as well: SplitCommaText takes the quoted lines apart, and the feed
 * functions read the XML. The tests that write files do so in a temporary folder of their own.
 */
#include "common/commatext.h"
#include "importer/export/contactexport.h"
#include "importer/export/nationalnumber.h"
#include "importer/export/phonelist.h"
#include "importer/sources/feedmodel.h"
#include "testkit/files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// What the table pins down: +81 becomes the trunk 0, and a 0 already written is not doubled, so
// +81 (0)3-1234-5678 gives 0312345678. A number of another country keeps its + and country code,
// also when it was dialled with 010. An extension, a pause, a note or a second number after the
// first is cut off, and so is a word before it.
TEST(Contacts, NationalForm) {
    // Input without a digit gives an empty string. ContactListLines meets the same thing in the
    // next test, where a contact with just "-" and blanks counts as having no number.
    const struct {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"+81 3-1234-5678", u"0312345678"},
        {u"+81 90-1234-5678", u"09012345678"},
        {u"+81 (0)3-1234-5678", u"0312345678"},
        {u"＋８１　９０－１２３４－５６７８", u"09012345678"},
        {u"tel:+81-3-1234-5678;ext=12", u"0312345678"},
        {u"TEL:0120-000-000", u"0120000000"},
        {u"+1 (555) 010-9999", u"+15550109999"},
        {u"+44 20 7946 0000", u"+442079460000"},
        {u"03-1234-5678", u"0312345678"},
        {u"  - () ", u""},
        {u"tel:", u""},
        {u"03-1234-5678,,123", u"0312345678"}, // pauses, then the extension
        {u"03-1234-5678;ext=5", u"0312345678"},
        {u"090 1234 5678 x12", u"09012345678"},
        {u"0312345678p2w3", u"0312345678"},
        {u"+81\u00A090-1234-5678", u"09012345678"}, // a no-break space
        {u"03.1111.2222", u"0311112222"},
        {u"03\u200B1111\t2222", u"0311112222"},
        {u"+81-(0)90-1234-5678", u"09012345678"},
        {u"+81 0120 000 000", u"0120000000"},
        {u"010-81-3-1234-5678", u"0312345678"}, // dialled abroad from Japan
        {u"010-44-20-7946-0000", u"+442079460000"},
        {u"(03) 1234-5678", u"0312345678"},
        {u"0312345678#2", u"0312345678"},
        {u"0312345678*2", u"0312345678"},
        {u"03-1234-5678;5", u"0312345678"},
        {u"03-1234-5678 ext 3", u"0312345678"},
        {u"０３－１２３４－５６７８ｐ１２", u"0312345678"},
        {u"03-1234-5678（代表）", u"0312345678"}, // a note after the number
        {u"0312345678 内線 3", u"0312345678"},
        {u"+81 3-1234-5678 (home)", u"0312345678"},
        {u"tel:+81-90-1234-5678;phone-context=example.jp", u"09012345678"},
        {u"Tel. 03-1234-5678", u"0312345678"},   // a word before it
        {u"2F受付 03-1234-5678", u"0312345678"}, // a note with a digit before it
        {u"03ー1234ー5678", u"0312345678"},      // dashes as Japanese input types them
        {u"０３ー１２３４ー５６７８", u"0312345678"},
        {u"090ｰ1234ｰ5678", u"09012345678"},
        {u"03一1234一5678", u"0312345678"},
        {u"センター 03-1234-5678", u"0312345678"},
        {u"03-1234-5678〜9", u"0312345678"},              // a range of lines
        {u"03-1234-5678 / 090-1234-5678", u"0312345678"}, // the first of two
        {u"03-1234-5678、090-1234-5678", u"0312345678"},
        {u"12", u"12"},
        {u"自宅 ０３（１２３４）５６７８", u"0312345678"},
        // Numbers libphonenumber does not know keep the digits they were written with.
        {u"011", u"011"},
        {u"110", u"110"},
        {u"#8000", u"8000"},
        {u"1234-5678", u"12345678"},
        {u"090-1234-56789", u"090123456789"}, // a digit too many: the trunk 0 stays
        {u"+81 90 1234 56789", u"090123456789"},
        {u"+81 (0)12", u"012"},
        {u"+1 555 0100", u"+15550100"},
    };
    // The cases have no names, so the input itself is the message of a failure, and the loop goes
    // on to the rest of the table.
    for (const auto& c : cases)
        EXPECT_EQ(NationalPhoneNumber(QString::fromUtf16(c.in)), QString::fromUtf16(c.out))
            << QString::fromUtf16(c.in).toStdString();
}

TEST(Contacts, LinesPerNumberDuplicatesOnceNamelessLeftOutAndSaid) {
    // The first card has three numbers but gives two lines, as the first two both become
    // 09012345678. The second card repeats a name and number already listed, which makes the
    // second duplicate. A blank name and a null one are both no name.
    const QList<Contact> contacts = {
        {QString::fromUtf16(u"山田 太郎"), {"090-1234-5678", "+81 90 1234 5678", "03-1111-2222"}},
        {QString::fromUtf16(u"山田 太郎"), {"0311112222"}}, // a second card of the same person
        {QStringLiteral("  "), {"0120-000-000"}},
        {QString(), {"0120-000-001"}},
        {QStringLiteral("No number"), {"  ", "-"}},
        {QStringLiteral("Line\r\nbreak\tand \"quote\""), {"011"}},
        {QStringLiteral("Plain"), {"022"}},
    };
    ContactExportSummary summary;
    const QStringList lines = ContactListLines(contacts, QStringLiteral(","), &summary);
    // The order is that of the contacts and their numbers. CR and LF become a space each, hence
    // the two after Line, and the tab becomes one. A quote inside a name is doubled; Plain has
    // neither space nor quote and stays bare.
    EXPECT_EQ(lines, (QStringList{QString::fromUtf16(u"09012345678,\"山田 太郎\""),
                                  QString::fromUtf16(u"0311112222,\"山田 太郎\""),
                                  QStringLiteral("011,\"Line  break and \"\"quote\"\"\""),
                                  QStringLiteral("022,Plain")}));
    // Three and not four: the second 山田 card adds no line. The numbers of the two nameless cards
    // are in none of the counts.
    EXPECT_EQ(summary.contacts, 3);
    EXPECT_EQ(summary.numbers, 4);
    EXPECT_EQ(summary.noName, 2);
    EXPECT_EQ(summary.noNumber, 1);
    EXPECT_EQ(summary.duplicates, 2);
    EXPECT_EQ(summary.Text(QStringLiteral("address.lst")),
              QString::fromUtf16(u"address.lst に 3 件の連絡先、4 件の番号を書き込みました。\n"
                                 u"除いたもの: 名前のない連絡先 2 件、電話番号のない連絡先 1 件、"
                                 u"同じ名前と番号の重複 2 件。"));

    // RingWatch reads every name whole back from the address book.
    QStringList names;
    // Field 1 is the name. value() gives an empty string when a line has too few fields, so a
    // badly quoted line fails the comparison below and not the access.
    for (const QString& line : lines)
        names.append(SplitCommaText(line).value(1));
    EXPECT_EQ(names,
              (QStringList{QString::fromUtf16(u"山田 太郎"), QString::fromUtf16(u"山田 太郎"),
                           QStringLiteral("Line  break and \"quote\""), QStringLiteral("Plain")}));
    // The tab-separated list needs no quotes.
    EXPECT_EQ(ContactListLines({contacts.first()}, QStringLiteral("\t")).first(),
              QString::fromUtf16(u"09012345678\t山田 太郎"));
}

TEST(Contacts, EveryFormatWrittenAndTheFeedReadsBackAsTheSameList) {
    QTemporaryDir dir;
    // One name has a space, which the comma formats quote, and the other has & and <, which XML
    // has to escape and the reader has to restore. Together they have the three numbers counted in
    // the loop.
    const QList<Contact> contacts = {
        {QString::fromUtf16(u"佐藤 花子"), {"+81 3-1234-5678", "090-0000-0000"}},
        {QStringLiteral("A & B <Co>"), {"+1 555 0100"}},
    };
    const struct {
        ListFormat format;
        const char* file;
        QByteArray expected; // empty: checked below
    } cases[] = {
        {ListFormat::AddressBook, "address.lst",
         QString::fromUtf16(u"0312345678,\"佐藤 花子\"\r\n09000000000,\"佐藤 花子\"\r\n"
                            u"+15550100,\"A & B <Co>\"\r\n")
             .toUtf8()},
        {ListFormat::Csv, "address.csv", {}},
        {ListFormat::Tsv, "address.tsv",
         QString::fromUtf16(u"0312345678\t佐藤 花子\r\n09000000000\t佐藤 花子\r\n"
                            u"+15550100\tA & B <Co>\r\n")
             .toUtf8()},
        {ListFormat::Xml, "address.xml", {}},
    };
    for (const auto& c : cases) {
        QString error;
        ContactExportSummary summary;
        ASSERT_TRUE(ExportContacts(contacts, c.format, dir.filePath(c.file), &error, &summary))
            << error.toStdString();
        EXPECT_EQ(summary.numbers, 3) << c.file;
        // CSV and XML have no text in the table: after the loop the CSV file has to equal
        // address.lst, and the XML is read back.
        if (!c.expected.isEmpty()) {
            // The CRLF at the end of each line is part of the expected text.
            EXPECT_EQ(ReadFile(dir.filePath(c.file)), QString::fromUtf8(c.expected)) << c.file;
        }
    }
    EXPECT_EQ(ReadFile(dir.filePath("address.csv")), ReadFile(dir.filePath("address.lst")));

    // The XML is a feed of the downloaded kind: the feed export makes the same list of it.
    QDomDocument document;
    QString error;
    ASSERT_TRUE(LoadFeedDocument(ReadFile(dir.filePath("address.xml")).toUtf8(), &document, &error))
        << error.toStdString();
    const std::optional<TXMLFeedType> feed = GetFeed(document, &error);
    ASSERT_TRUE(feed);
    // Both sides are computed: the list made by way of the feed has to match the one made from the
    // contacts in numbers, quotes and order, so +1 555 0100 ends as +15550100 either way.
    EXPECT_EQ(PhoneListLines(*feed, QStringLiteral(",")),
              ContactListLines(contacts, QStringLiteral(",")));
}

TEST(Contacts, UnwritableFileIsSaidAndTheOldOneKept) {
    QTemporaryDir dir;
    QString error;
    // The folder "missing" does not exist, and the export has to fail instead of creating it; the
    // listing at the end would show it.
    EXPECT_FALSE(ExportContacts({{"A", {"1"}}}, ListFormat::AddressBook,
                                dir.filePath("missing/address.lst"), &error));
    EXPECT_FALSE(error.isEmpty());
    // A folder in the file's place: the write fails and the folder stays as it was.
    ASSERT_TRUE(QDir(dir.path()).mkdir("address.xml"));
    // Emptied so that the text of the first failure cannot pass for that of the second.
    error.clear();
    EXPECT_FALSE(
        ExportContacts({{"A", {"1"}}}, ListFormat::Xml, dir.filePath("address.xml"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(dir.filePath("address.xml")).isDir());
    // One entry alone: no half-written file is left beside the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"address.xml"});
}

} // namespace

/*
 * Checks what happens to a call's number and name: the address list is parsed and searched, the
 * call log is trimmed and turned into rows, and the call file, the started program's arguments and
 * the balloon text are built. The functions are mostly fed plain values and compared with exact
 * results, so no window is needed. Tests that write files create a TempProfile first and then use
 * relative names such as address.lst.
 */
#include "common/textfile.h"
#include "monitor/calls/addressbook.h"
#include "monitor/calls/callactions.h"
#include "monitor/calls/callhistory.h"
#include "monitor/calls/incomingcall.h"
#include "testkit/tempprofile.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// ---- address book ----

TEST(AddressBook, FieldsByTheCommaTextRule) {
    const TAddressBook book = ParseAddressList({
        "0312345678,山田 太郎",     // a blank ends the name
        "0322222222,\"佐藤 花子\"", // quoted: the whole name
        "",                         // skipped
        "0399999999",               // one field: skipped
        "0311111111,鈴木,extra",    // further fields ignored
        "0312345678,山田商店",      // the same number again
        "+81312345678,国際",
    });
    // Seven lines less the empty one and the one-field one leave five. The repeated number keeps
    // both its entries, so duplicates are settled by the lookup and not by the parser.
    ASSERT_EQ(book.size(), 5);
    EXPECT_EQ(book[0], (TADDR_LIST{"0312345678", "山田"}));
    EXPECT_EQ(book[1].Name, "佐藤 花子");
    const TNameIndex index(book); // the running program's lookup: the same answers
    const struct {
        const char* number;
        QString name;
        const char* why;
    } lookups[] = {
        {"0312345678", "山田商店", "the last match wins"}, {"0311111111", "鈴木", ""},
        {"0312345678 ", "", "exact comparison"},           {"312345678", "", ""},
        {"0081312345678", "", "no normalising"},
    };
    // Both lookups go through the same table so that the index cannot drift from the plain search.
    // 0312345678 stands at positions 0 and 3 of the book, and position 3, 山田商店, has to win in
    // both.
    for (const auto& l : lookups) {
        EXPECT_EQ(FindUserName(book, l.number), l.name) << l.why;
        EXPECT_EQ(index.Find(l.number), l.name) << l.why;
    }
}

// A quoted empty name still counts as a second field, so the line is kept. Being the last match,
// it hides 山田; the lookup must not fall back to the earlier entry.
TEST(AddressBook, LastMatchWithEmptyNameMakesTheNumberUnknown) {
    const TAddressBook book = ParseAddressList({"0312345678,山田", "0312345678,\"\""});
    EXPECT_EQ(FindUserName(book, "0312345678"), "");
    EXPECT_EQ(TNameIndex(book).Find("0312345678"), "");
}

TEST(AddressBook, FilesInEitherEncoding) {
    TempProfile profile;
    TAddressBook book;
    // The loader is not told the encoding and has to find it out from the bytes. ① is in CP932 but
    // not in the plain JIS X 0208 set, so a stricter Shift_JIS decoder would lose it.
    ASSERT_TRUE(
        WriteTextFile("address.lst", {"0312345678,山田", "0501234567,①工業"}, TextEncoding::Cp932));
    ASSERT_TRUE(LoadAddressBook("address.lst", &book));
    EXPECT_EQ(FindUserName(book, "0501234567"), "①工業");

    ASSERT_TRUE(WriteTextFile("address.lst", {"0312345678,山田"}, TextEncoding::Utf8Bom));
    ASSERT_TRUE(LoadAddressBook("address.lst", &book));
    // The book held two entries before this load, so a size of one also shows that loading
    // replaces the content and does not append.
    EXPECT_EQ(book.size(), 1);
    EXPECT_EQ(book[0].Num, "0312345678") << "no BOM in the first number";

    ASSERT_TRUE(WriteTextFile("address.lst", {}));
    ASSERT_TRUE(LoadAddressBook("address.lst", &book));
    EXPECT_TRUE(book.isEmpty()) << "an empty file is an empty book";

    // An empty file and a missing one must stay distinct for the caller: the first returns true
    // and clears the book, the second returns false and leaves it alone.
    book = {{"1", "kept"}};
    QFile::remove("address.lst");
    EXPECT_FALSE(LoadAddressBook("address.lst", &book));
    EXPECT_EQ(book.size(), 1) << "a missing file keeps the previous book";
}

// ---- call log ----

TEST(CallLog, LinePattern) {
    // One-digit values show the zero padding, and 2026 is cut to its last two digits.
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5));
    EXPECT_EQ(HistoryLine(when, "0312345678"), "26/01/02 03:04:05,0312345678");
    EXPECT_EQ(HistoryLine(when, ""), "26/01/02 03:04:05,");
    EXPECT_EQ(HistoryLine(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)), "Anonymous"),
              "26/12/31 23:59:59,Anonymous");
}

// The limit of 1000 includes the line being added, so the number dropped is before + 1 - 1000 once
// that is positive: 1000 gives 1, 100000 gives 99001.
TEST(CallLog, KeepsTheNewestThousand) {
    const struct {
        int before;
        qsizetype dropped;
    } cases[] = {{0, 0}, {999, 0}, {1000, 1}, {1001, 2}, {100000, 99001}};
    for (const auto& c : cases) {
        QStringList lines;
        // Each line holds its own index, so after a trim the first line left equals the count
        // dropped: with 1001 lines, "0" and "1" go and "2" comes first.
        for (int i = 0; i < c.before; ++i)
            lines.append(QString::number(i));
        EXPECT_EQ(AppendHistoryLine(&lines, "new"), c.dropped) << c.before;
        EXPECT_EQ(lines.size(), qMin(c.before + 1, 1000)) << c.before;
        EXPECT_EQ(lines.last(), "new");
        if (c.dropped) {
            EXPECT_EQ(lines.first(), QString::number(c.dropped)) << "the oldest go first";
        }
    }
}

TEST(CallLog, RowsNewestFirstWithNames) {
    const QStringList lines = {"26/12/17 10:00:00,0312345678", "26/12/17 10:05:00,Anonymous",
                               "26/12/17 10:06:00,", "hand edited"};
    // The names come from a callback, so no address book is needed here. An empty answer means the
    // number is unknown and leaves the row's name empty.
    const QList<HistoryRow> rows = HistoryRows(
        lines, [](const QString& no) { return no == "0312345678" ? QString("山田") : QString(); });
    ASSERT_EQ(rows.size(), 4);
    // The rows run against the order of the lines, so the last line comes first. Without a comma
    // the whole text lands in the time column.
    EXPECT_EQ(rows[0].time, "hand edited");
    EXPECT_EQ(rows[0].number, "");
    EXPECT_EQ(rows[1].time, "26/12/17 10:06:00");
    EXPECT_EQ(rows[1].number, "") << "empty number: the line ends with the comma";
    EXPECT_EQ(rows[2].number, "Anonymous");
    EXPECT_EQ(rows[2].name, "");
    EXPECT_EQ(rows[3].time, "26/12/17 10:00:00");
    EXPECT_EQ(rows[3].name, "山田");
}

TEST(CallLog, LookupUrlIsPercentEncoded) {
    EXPECT_EQ(LookupUrl("https://lookup.test/phone/", "0312345678").toString(QUrl::FullyEncoded),
              "https://lookup.test/phone/0312345678");
    // The number must stay a single path segment: a bare slash would start another one. 非 becomes
    // its three UTF-8 bytes, E9 9D 9E.
    EXPECT_EQ(LookupUrl("https://lookup.test/phone/", "+81 3/非").toString(QUrl::FullyEncoded),
              "https://lookup.test/phone/%2B81%203%2F%E9%9D%9E");
    // The number is appended directly to this text, so the closing slash has to be part of it.
    EXPECT_TRUE(LookupPageUrl().endsWith("/phone/"));
}

// ---- call file and program ----

TEST(CallFile, TwoLinesReplacedWhole) {
    TempProfile profile;
    ASSERT_TRUE(WriteCallFile("data.txt", "山田", 41));
    ASSERT_TRUE(WriteCallFile("data.txt", "非通知着信", 42));
    QFile file("data.txt");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Comparing all bytes shows that nothing of the first call is left, that no BOM is written and
    // that the second line ends with CRLF too.
    EXPECT_EQ(file.readAll(), QString("非通知着信\r\n42\r\n").toUtf8());
    QString error;
    // A missing folder is not created; the write fails and fills in the error text. The error
    // argument may be left out, as the other calls do.
    EXPECT_FALSE(WriteCallFile("no/such/folder/data.txt", "x", 1, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(WriteCallFile("", "x", 1));
}

TEST(Program, Arguments) {
    // The extension of the program's file name, in any letter case, decides whether "/cmd" goes
    // before the number. Blanks, tabs, quotes and shell characters are refused, and so is a
    // leading hyphen, which a program could take for an option.
    const struct {
        const char* program;
        const char* number;
        // No value means the number is refused; an empty list means a start without arguments, as
        // for the empty number. The two must not be confused.
        std::optional<QStringList> args;
    } cases[] = {
        {"/opt/app/bell-pad.accde", "0312345678", QStringList{"/cmd", "0312345678"}},
        {"/opt/app/DB.ACCDB", "0312345678", QStringList{"/cmd", "0312345678"}},
        {"/opt/app/x.Accdr", "Anonymous", QStringList{"/cmd", "Anonymous"}},
        {"/opt/app/run.bat", "0312345678", QStringList{"0312345678"}},
        {"/usr/local/bin/notify", "+81312345678", QStringList{"+81312345678"}},
        {"/usr/local/bin/notify", "", QStringList{}},
        {"/usr/local/bin/notify", "03 1234", std::nullopt},
        {"/usr/local/bin/notify", "03&rm", std::nullopt},
        {"/usr/local/bin/notify", "a|b", std::nullopt},
        {"/usr/local/bin/notify", "\"x\"", std::nullopt},
        {"/usr/local/bin/notify", "50%", std::nullopt},
        {"/usr/local/bin/notify", "a^b", std::nullopt},
        {"/usr/local/bin/notify", "a<b>", std::nullopt},
        {"/usr/local/bin/notify", "a\tb", std::nullopt},
        {"/bin/echo", "--version", std::nullopt},
        {"/bin/echo", "-e", std::nullopt},
        {"/bin/echo", "03-1234-5678", QStringList{"03-1234-5678"}}, // a hyphen inside is fine
        {"/opt/app.accde/notify", "1", QStringList{"1"}},           // the dot is in the folder
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgramArguments(c.program, c.number), c.args) << c.program << " " << c.number;
}

// ---- the balloon ----

TEST(Balloon, KnownUnknownAndWithheld) {
    const QTime t(9, 5);
    // With a name, the number moves down to the first text line; without one it becomes the title
    // and that line is dropped, so the number is shown just once.
    const CallBalloon known = MakeCallBalloon("山田", "0312345678", t);
    EXPECT_EQ(known.title, "山田");
    EXPECT_EQ(known.text, "0312345678\r\n09:05着信アリ！");
    const CallBalloon unknown = MakeCallBalloon("", "0312345678", t);
    EXPECT_EQ(unknown.title, "0312345678");
    EXPECT_EQ(unknown.text, "09:05着信アリ！");
    EXPECT_EQ(MakeCallBalloon("", "Anonymous", t).title, "非通知着信");
    EXPECT_EQ(DisplayNo("Anonymous"), "非通知着信");
    // Just the exact spelling "Anonymous" is translated; other text, the empty one included,
    // passes through unchanged.
    EXPECT_EQ(DisplayNo("anonymous"), "anonymous");
    EXPECT_EQ(DisplayNo(""), "");
}

} // namespace

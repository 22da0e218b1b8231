/*
 * Feeds ReadVCards the bytes that different address book programs write and checks the names and
 * numbers that come out. One test goes on through ContactListLines to the finished list lines; the
 * others stop at the Contact values. The helpers turn UTF-16 literals into UTF-8, Shift_JIS or
 * quoted-printable bytes, so each case controls the exact encoding the reader meets. Card text is
 * passed as raw bytes throughout, because finding the encoding is part of what is tested.
 */
#include "common/codepage.h"
#include "importer/export/contactexport.h"
#include "importer/sources/vcard.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

namespace {

QByteArray Utf8(const char16_t* text) {
    return QString::fromUtf16(text).toUtf8();
}

QByteArray Sjis(const char16_t* text) {
    return EncodeCp932(QString::fromUtf16(text));
}

// Escapes each byte, even those that could stand as they are: a line feed, 0x0A, becomes "=0A".
// The cast to uchar keeps bytes from 0x80 up at 80 to FF; as negative numbers they would not print
// as two hex digits.
QByteArray QuotedPrintable(const QByteArray& bytes) {
    QByteArray out;
    for (const char c : bytes)
        out += "=" + QByteArray::number(uchar(c), 16).rightJustified(2, '0').toUpper();
    return out;
}

// The same two people as each kind of exporter writes them.
struct Export {
    const char* what;
    QByteArray bytes;
};

QList<Export> SamePeopleInEveryForm() {
    // 13 bytes, so 39 characters. The Android case cuts it after 12, that is after four escapes:
    // the three bytes of 山 and the first byte of 田. The soft break thus falls inside a character,
    // and decoding to text must wait until the pieces are joined.
    const QByteArray yamadaQp = QuotedPrintable(Utf8(u"山田 太郎"));
    return {
        {"3.0 UTF-8, folded, grouped TEL, escaped comma",
         Utf8(u"BEGIN:VCARD\r\nVERSION:3.0\r\nN:山田;太郎;;;\r\nFN:山田 太郎\r\n"
              u"X-PHONETIC-FIRST-NAME:たろう\r\nTEL;TYPE=CELL:090-1234-\r\n 5678\r\n"
              u"item1.TEL;type=WORK:+81 3-1234-5678\r\nitem1.X-ABLabel:_$!<Work>!$_\r\n"
              u"END:VCARD\r\n"
              u"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Smith\\, John\r\nN:Smith;John;;;\r\n"
              u"TEL;TYPE=HOME:+1 (555) 010-9999\r\nEND:VCARD\r\n")},
        {"4.0 tel: addresses, LF only, SORT-AS ignored",
         Utf8(u"BEGIN:VCARD\nVERSION:4.0\nN;SORT-AS=\"やまだ\":山田;太郎;;;\nFN:山田 太郎\n"
              u"TEL;VALUE=uri;TYPE=cell:tel:090-1234-5678\n"
              u"TEL;VALUE=uri;TYPE=work:tel:+81-3-1234-5678;ext=12\nEND:VCARD\n"
              u"BEGIN:VCARD\nVERSION:4.0\nFN:Smith\\, John\n"
              u"TEL;VALUE=uri:tel:+1-555-010-9999\nEND:VCARD\n")},
        {"2.1 Shift_JIS raw, bare parameters, full-width number",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=SHIFT_JIS:" + Sjis(u"山田;太郎") +
             "\r\nTEL;CELL:" + Sjis(u"０９０－１２３４－５６７８") +
             "\r\nTEL;WORK;VOICE:+81 (0)3 1234 5678\r\nEND:VCARD\r\n"
             "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Smith, John\r\nTEL;HOME:+1 555 010 9999\r\n"
             "END:VCARD\r\n"},
        {"2.1 quoted-printable UTF-8 with soft breaks (Android)",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:" +
             yamadaQp.left(12) + "=\r\n" + yamadaQp.mid(12) +
             "\r\nTEL;CELL;PREF:09012345678\r\nTEL;WORK:+81312345678\r\n"
             "PHOTO;ENCODING=BASE64;JPEG:/9j/4AAQSkZJRgABAQ\r\n  AAAQABAAD\r\n\r\n"
             "END:VCARD\r\nBEGIN:VCARD\r\nVERSION:2.1\r\nN:Smith;John;;;\r\nFN:Smith, John\r\n"
             "TEL;HOME:+15550109999\r\nEND:VCARD\r\n"},
        {"2.1 quoted-printable Shift_JIS (Japanese phone)",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=SHIFT_JIS;QUOTED-PRINTABLE:" +
             QuotedPrintable(Sjis(u"山田")) + ";" + QuotedPrintable(Sjis(u"太郎")) +
             "\r\nSOUND;X-IRMC-N;CHARSET=SHIFT_JIS:" + Sjis(u"ﾔﾏﾀﾞ;ﾀﾛｳ") +
             "\r\nTEL;CELL:090-1234-5678\r\nTEL;WORK:03-1234-5678\r\nEND:VCARD\r\n"
             "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Smith, John\r\nTEL:+1-555-010-9999\r\n"
             "END:VCARD\r\n"},
    };
}

TEST(VCard, EveryExportFormGivesTheSameListLines) {
    // One line for each number, not for each person. +81 turns into the leading 0, also when
    // written "+81 (0)3", while a foreign +1 stays; ";ext=12" and the full-width digits leave no
    // trace. Where a card has only N, family and given name are joined with a space; where it has
    // both, FN wins, or the last line would read "Smith John".
    const QStringList expected = {
        QString::fromUtf16(u"09012345678,\"山田 太郎\""),
        QString::fromUtf16(u"0312345678,\"山田 太郎\""),
        QStringLiteral("+15550109999,\"Smith, John\""),
    };
    for (const Export& e : SamePeopleInEveryForm()) {
        const QList<Contact> contacts = ReadVCards(e.bytes);
        ASSERT_EQ(contacts.size(), 2) << e.what;
        EXPECT_EQ(ContactListLines(contacts, QStringLiteral(",")), expected) << e.what;
    }
}

TEST(VCard, UnusualButValidInput) {
    const struct {
        const char* what;
        QByteArray bytes;
        // Numbers are expected as the card has them, hyphens included: ReadVCards does not
        // normalise them, that happens on the way to the list lines.
        QList<Contact> expected;
    } cases[] = {
        {"UTF-8 byte-order mark, lower-case names, tab folding",
         Utf8(u"\uFEFFbegin:vcard\r\nfn:佐藤\r\n\t花子\r\ntel:0120-000-000\r\nend:vcard\r\n"),
         {{QString::fromUtf16(u"佐藤花子"), {"0120-000-000"}}}},
        {"UTF-16 with byte-order mark (Outlook)",
         [] {
             // WriteBom puts FF FE in front, the mark by which the reader can tell UTF-16.
             // encode() gives a result that does its work only on conversion, so the QByteArray is
             // made while the encoder still exists.
             QStringEncoder enc(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
             return QByteArray(enc.encode(
                 QString::fromUtf16(u"BEGIN:VCARD\r\nFN:鈴木\r\nTEL:03-0000-0000\r\nEND:VCARD")));
         }(),
         {{QString::fromUtf16(u"鈴木"), {"03-0000-0000"}}}},
        {"a nested 2.1 AGENT card is not a contact of its own",
         "BEGIN:VCARD\r\nFN:Boss\r\nAGENT:\r\nBEGIN:VCARD\r\nFN:Secretary\r\nTEL:111\r\n"
         "END:VCARD\r\nTEL:222\r\nEND:VCARD\r\n",
         {{"Boss", {"222"}}}},
        {"a file cut short keeps the card it was in; text outside cards is ignored",
         "garbage line\r\nTEL:999\r\nBEGIN:VCARD\r\nFN:Cut\r\nTEL:333",
         {{"Cut", {"333"}}}},
        {"only N, only the given name; escaped semicolon and line break in FN",
         "BEGIN:VCARD\r\nN:;Taro;;;\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:A\\;B\\nC\r\nEND:VCARD\r\n",
         {{"Taro", {}}, {"A;B\nC", {}}}},
        {"a Shift_JIS name whose second byte is a backslash (ソ is 0x83 0x5C)",
         "BEGIN:VCARD\r\nFN:" + Sjis(u"ソニー") + "\r\nTEL:1\r\nEND:VCARD\r\n",
         {{QString::fromUtf16(u"ソニー"), {"1"}}}},
    };
    for (const auto& c : cases) {
        const QList<Contact> got = ReadVCards(c.bytes);
        // Stops the test on a different count, as the loop below indexes both lists by the same i.
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (qsizetype i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.expected[i].name) << c.what;
            EXPECT_EQ(got[i].numbers, c.expected[i].numbers) << c.what;
        }
    }
}

TEST(VCard, DamagedInputGivesWhatCanBeRead) {
    const struct {
        // The case of three zero bytes passes its length, because a QByteArray made from a plain
        // literal would end at the first zero and repeat the empty case.
        QByteArray bytes;
        // A BEGIN alone already counts as a contact, an END without one does not. Within a card a
        // bad line costs only itself: the broken escape "=Z", a TEL without a colon or value and a
        // line without a name leave the next TEL readable. In TEL;X="a:b":4 the quoted colon does
        // not end the parameters, so the number is 4.
        int contacts;
        QStringList numbers; // of the first contact
    } cases[] = {
        {QByteArray(), 0, {}},
        {QByteArray("\0\0\0", 3), 0, {}},
        {"BEGIN:VCARD", 1, {}},
        {"END:VCARD\r\nEND:VCARD\r\n", 0, {}},
        {":::;;;\r\n \r\n\t", 0, {}},
        {"BEGIN:VCARD\r\nFN;QUOTED-PRINTABLE:=\r\n=\r\n=Z\r\nTEL:1\r\nEND:VCARD", 1, {"1"}},
        {"BEGIN:VCARD\r\nTEL\r\nTEL;:\r\n:2\r\nTEL:3\r\nEND:VCARD", 1, {"3"}},
        {"BEGIN:VCARD\r\nTEL;X=\"a:b\":4\r\nEND:VCARD", 1, {"4"}},
    };
    for (const auto& c : cases) {
        const QList<Contact> contacts = ReadVCards(c.bytes);
        ASSERT_EQ(contacts.size(), c.contacts) << c.bytes.toStdString();
        // Cases that expect no contact have no first element to look at.
        if (!contacts.isEmpty()) {
            EXPECT_EQ(contacts[0].numbers, c.numbers) << c.bytes.toStdString();
        }
    }
}

// An N of nothing but semicolons and a blank FN both count as no name. ORG then gives its first
// part only: the split is at the bare ";", which drops Sales, while the escaped comma stays in
// "Acme, Inc.".
TEST(VCard, CompanyOnlyContactGoesByItsOrganisation) {
    const QList<Contact> contacts =
        ReadVCards("BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nFN:\r\nORG:Acme\\, Inc.;Sales\r\n"
                   "TEL:0120-111-222\r\nEND:VCARD\r\n");
    ASSERT_EQ(contacts.size(), 1);
    EXPECT_EQ(contacts[0].name, "Acme, Inc.");
}

} // namespace

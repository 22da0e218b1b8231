/*
 * Covers the path from a contacts feed to a phone list: text is loaded into a DOM document,
 * GetFeed puts typed access on top of it, PhoneListLines turns entries into lines and
 * ExportPhoneList writes them. The typed objects work on the shared DOM, so a write through one is
 * seen through another. Normalising a number happens when lines are made; the feed itself keeps
 * the text as it was entered. Most tests read the same fixture, so a change to it moves many
 * expected values.
 */
#include "importer/export/phonelist.h"
#include "importer/sources/feedmodel.h"
#include "testkit/tempprofile.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// An unreadable fixture gives empty bytes here and no error of its own.
QByteArray Fixture(const char* name) {
    QFile file(QString(RINGWATCH_FIXTURES) + "/" + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The "<missing>" marker keeps an absent file apart from an empty one, which the check for a
// 0-byte export depends on.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(Normalize, ExamplesAndRules) {
    const struct {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"（０９０）００００－００００", u"09000000000"},
        {u"00-0000-0000～9", u"0000000000～9"},
        {u"+81 90-0000-0000", u"+819000000000"},
        {u"０９０　００００", u"0900000"},
        {u"{KARA}", u"～"},
        {u"０３．１２／３４", u"03.12/34"},
        {u" - ( ) ", u""},
        {u"ext.１２ａｂ", u"ext.12ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizePhoneNumber(QString::fromUtf16(c.in)), QString::fromUtf16(c.out))
            << QString::fromUtf16(c.in).toStdString();
}

TEST(Normalize, HalfWidthKanaAndLongNumbers) {
    // A voiced kana has no single half-width character: ガ becomes ｶ followed by ﾞ, so the result
    // can be longer than the input.
    EXPECT_EQ(ToHalfWidth(QString::fromUtf16(u"ガギ　ｱ")), QString::fromUtf16(u"ｶﾞｷﾞ ｱ"))
        << "voiced kana: two chars";
    // Hiragana and kanji have no half-width forms and pass through unchanged.
    EXPECT_EQ(ToHalfWidth(QString::fromUtf16(u"ひらがな漢字")),
              QString::fromUtf16(u"ひらがな漢字"));
    const QString longNumber = QString(600, QChar(u'０'));
    EXPECT_EQ(ToHalfWidth(longNumber), QString(600, u'0')) << "mapped whole";
}

TEST(FeedModel, TypedAccess) {
    QDomDocument doc;
    QString error;
    ASSERT_TRUE(LoadFeedDocument(Fixture("contacts-feed.xml"), &doc, &error))
        << error.toStdString();
    std::optional<TXMLFeedType> feed = GetFeed(doc, &error);
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->Xmlns(), "http://www.w3.org/2005/Atom");
    EXPECT_EQ(feed->Id(), "user@example.com");
    EXPECT_EQ(feed->Title().Text(), "Test User's Contacts");
    EXPECT_EQ(feed->TotalResults(), 6);
    EXPECT_EQ(feed->ItemsPerPage(), 999);
    EXPECT_EQ(feed->Author().Name(), "Test User");
    EXPECT_EQ(feed->Generator().Version(), "1.0");
    EXPECT_EQ(feed->Link().Count(), 3);
    // Items count from 0, so this is the last of the three links.
    EXPECT_EQ(feed->Link().Item(2).Rel(), "self");
    EXPECT_EQ(feed->Category().Term(), "http://schemas.google.com/contact/2008#contact");

    TXMLEntryTypeList entries = feed->Entry();
    ASSERT_EQ(entries.Count(), 6);
    const TXMLEntryType first = entries.Item(0);
    EXPECT_EQ(first.Title().Text(), "山田 太郎");
    ASSERT_EQ(first.PhoneNumber().Count(), 2);
    EXPECT_EQ(first.PhoneNumber().Item(1).Text(), "090-1111-2222");
    EXPECT_EQ(first.PhoneNumber().Item(0).Primary(), "true");
    EXPECT_EQ(first.Email().Item(0).Address(), "taro@example.co.jp");
    EXPECT_EQ(first.Organization().Item(0).OrgName(), "山田商店");
    EXPECT_EQ(first.GroupMembershipInfo().Item(0).Deleted(), "false");
    EXPECT_EQ(entries.Item(3).PostalAddress().Item(0).Rel(),
              "http://schemas.google.com/g/2005#work");
    EXPECT_EQ(entries.Item(5).ExtendedProperty().Name(), "jp");
    EXPECT_EQ(entries.Item(5).ExtendedProperty().Fn(), "名前");
    // Six entries use the indexes 0 to 5. An index past the end gives a null object to test with
    // IsNull, not a crash.
    EXPECT_TRUE(entries.Item(6).IsNull());

    // Lists add and insert in document order; single values can be written.
    TXMLEntryType added = entries.Add();
    added.SetId("new");
    TXMLPhoneNumberType number = added.PhoneNumber().Add();
    number.SetText("0311112222");
    number.SetRel("http://schemas.google.com/g/2005#work");
    // The list was fetched before the entry was added and still sees it, because the lists look at
    // the document and hold no snapshot.
    EXPECT_EQ(entries.Count(), 7);
    EXPECT_EQ(entries.Item(6).Id(), "new");
    EXPECT_EQ(entries.Item(6).PhoneNumber().Item(0).Text(), "0311112222");
    // Inserting at 0 moves the others up by one, so 山田 太郎 goes from index 0 to 1.
    entries.Insert(0).SetId("first");
    EXPECT_EQ(entries.Item(0).Id(), "first");
    EXPECT_EQ(entries.Item(1).Title().Text(), "山田 太郎");
    feed->SetTotalResults(8);
    EXPECT_EQ(feed->TotalResults(), 8);
}

TEST(FeedModel, EntrySerialisationLineStructure) {
    QDomDocument doc;
    QString error;
    ASSERT_TRUE(LoadFeedDocument(Fixture("contacts-feed.xml"), &doc, &error));
    const TXMLFeedType feed = *GetFeed(doc, &error);
    const QStringList lines = feed.Entry().Item(0).Xml().split('\n');
    // Filtering whole lines relies on Xml() putting each phone number element on a line of its
    // own; trimming below leaves the indentation open.
    QStringList phoneLines = lines.filter("<gd:phoneNumber");
    ASSERT_EQ(phoneLines.size(), 2);
    EXPECT_TRUE(phoneLines[0].trimmed().startsWith("<gd:phoneNumber"));
    // The full-width digits are still there: serialising does not normalise.
    EXPECT_TRUE(phoneLines[0].trimmed().endsWith("０３－１２３４－５６７８</gd:phoneNumber>"));
    EXPECT_TRUE(phoneLines[1].trimmed().endsWith(">090-1111-2222</gd:phoneNumber>"));
    const QStringList org = lines.filter(">山田商店</gd:orgName>");
    ASSERT_EQ(org.size(), 1);
    EXPECT_TRUE(org[0].trimmed().startsWith("<gd:orgName"));
    // The ampersand stays escaped in the text, and PhoneListLines passes it on in that form.
    EXPECT_TRUE(feed.Entry().Item(3).Xml().contains(">03&amp;1234</gd:phoneNumber>"));
    const QStringList empty = feed.Entry().Item(5).Xml().split('\n').filter("<gd:phoneNumber");
    ASSERT_EQ(empty.size(), 1);
    // A number without text is written as a self-closing element.
    EXPECT_TRUE(empty[0].trimmed().endsWith("/>"));
}

TEST(FeedModel, DocumentsThatAreNoFeed) {
    QDomDocument doc;
    QString error;
    EXPECT_FALSE(LoadFeedDocument("<feed><entry></feed>", &doc, &error));
    EXPECT_TRUE(error.contains("line"));
    // Loading asks only for well-formed XML, so this succeeds; whether the root is a feed is
    // decided by GetFeed.
    ASSERT_TRUE(LoadFeedDocument("<html xmlns=\"http://www.w3.org/1999/xhtml\"/>", &doc, &error));
    EXPECT_FALSE(GetFeed(doc, &error));
    EXPECT_TRUE(error.contains("html"));
    ASSERT_TRUE(LoadFeedDocument("<feed/>", &doc, &error));
    EXPECT_FALSE(GetFeed(doc, &error)) << "a feed outside the Atom namespace";

    QDomDocument none;
    // An empty document is not refused: GetFeed creates the feed root in the document it was
    // given, which the last check reads back from it.
    const std::optional<TXMLFeedType> created = GetFeed(none, &error);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->Entry().Count(), 0);
    EXPECT_EQ(none.documentElement().localName(), "feed");
}

TEST(PhoneList, LinesOfTheFeed) {
    QDomDocument doc;
    QString error;
    ASSERT_TRUE(LoadFeedDocument(Fixture("contacts-feed.xml"), &doc, &error));
    // Entry 0 has two numbers and gives two lines. Entry 5, whose only number element is empty,
    // gives none. Names keep their full-width letters, as in ＡＢＣ商事, and a name of one wide space
    // is still listed, where ContactListLines would leave it out.
    EXPECT_EQ(PhoneListLines(*GetFeed(doc, &error), ","),
              (QStringList{"0312345678,\"山田 太郎\"", "09011112222,\"山田 太郎\"",
                           "0355556666,\"佐藤, 花子\"", "03&amp;1234,ＡＢＣ商事", "0120000000,　"}))
        << "names that the comma-text reading would cut are quoted";
    EXPECT_EQ(PhoneListLines(*GetFeed(doc, &error), "\t").first(), "0312345678\t山田 太郎");
}

TEST(PhoneList, NumberOfSeparatorsOnlyGivesALineStartingWithTheSeparator) {
    QDomDocument doc;
    QString error;
    ASSERT_TRUE(LoadFeedDocument(
        R"(<feed xmlns="http://www.w3.org/2005/Atom" xmlns:gd="http://schemas.google.com/g/2005">)"
        R"(<entry><title>X</title><gd:phoneNumber>( - )</gd:phoneNumber></entry></feed>)",
        &doc, &error));
    // "( - )" is text, unlike an empty element, so a line is written even though nothing remains
    // once the separators are gone. ContactListLines drops such a number and counts it.
    EXPECT_EQ(PhoneListLines(*GetFeed(doc, &error), ","), QStringList{",X"});
}

TEST(PhoneList, FilesOfEachKind) {
    TempProfile profile;
    QDomDocument doc;
    QString error;
    ASSERT_TRUE(LoadFeedDocument(Fixture("contacts-feed.xml"), &doc, &error));
    ASSERT_TRUE(ExportPhoneList(doc, ",", "address.lst", &error)) << error.toStdString();
    ASSERT_TRUE(ExportPhoneList(doc, ",", "address.csv", &error));
    ASSERT_TRUE(ExportPhoneList(doc, "\t", "address.tsv", &error));
    // Only the separator passed in shapes the lines; the file's extension changes nothing.
    EXPECT_EQ(ReadAll("address.lst"), ReadAll("address.csv"));
    EXPECT_TRUE(
        ReadAll("address.lst").startsWith(QString("0312345678,\"山田 太郎\"\r\n").toUtf8()));
    EXPECT_TRUE(ReadAll("address.lst").endsWith(QString("0120000000,　\r\n").toUtf8()));
    EXPECT_TRUE(ReadAll("address.tsv").startsWith(QString("0312345678\t").toUtf8()));

    QDomDocument empty;
    ASSERT_TRUE(LoadFeedDocument(Fixture("empty-feed.xml"), &empty, &error));
    // The name is the one written above, so this also shows that a list with contacts is replaced
    // by an empty one. ImportSession differs: it leaves the old file alone when there are no
    // numbers.
    ASSERT_TRUE(ExportPhoneList(empty, ",", "address.lst", &error));
    EXPECT_EQ(ReadAll("address.lst"), QByteArray()) << "0 bytes without contacts";

    // Missing folders make the export fail; they are not created.
    EXPECT_FALSE(ExportPhoneList(doc, ",", "no/such/folder/address.lst", &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace

// How an import's lines go into an address book that holds other lines: the rules as a table,
// each case with what the file and every source's record become.
#include "importer/export/bookmerge.h"

#include <gtest/gtest.h>

namespace {

// The ids by which a record finds its sources. Each import in the table runs as kS; kT is another
// source that a case may already have in its record.
const QString kS = "vcard:/home/u/phone.vcf";
const QString kT = "carddav:https://nas/dav/family/";

// The table fills this by position, so the order of the fields gives the five numbers of a case
// their meaning: {1, 1, 2, 0, 0} is one line added, one removed and two kept.
struct Counts {
    int added, removed, kept, handMadeWins, takenOver;
};

struct Case {
    const char* name;
    QStringList existing;
    // Which lines each source owned before the merge. An entry in existing that no source claims
    // here is taken as hand-written.
    BookRecord record;
    QStringList fresh; // the import's lines
    bool replaceAll;
    QStringList lines;      // the file afterwards
    QStringList ownLines;   // the import's record afterwards
    QStringList otherLines; // kT's record afterwards (when it is remembered)
    Counts counts;
};

// The id goes in twice and the last two fields stay empty; a test that needs a readable name sets
// it afterwards.
SourceLines Of(const QString& id, const QStringList& lines) {
    return {id, id, lines, {}, {}};
}

TEST(BookMerge, ImportReplacesOnlyItsOwnLines) {
    const QString h1 = "0311110000,自分で書いた人", h2 = "0322220000,\"手書き 二\"";
    const QString a = "09011112222,A", b = "09033334444,B", c = "09055556666,C";
    // The refresh case traced: the file is h1, a, b, h2 and kS owned a and b. The fresh lines a, c
    // leave a alone, drop b and put c in b's place, which gives h1, a, c, h2. That is one added
    // (c), one removed (b) and two kept (h1, h2). The line a stays the import's own and is in no
    // count.
    const Case cases[] = {
        {"a new file holds the import", {}, {}, {a, b}, false, {a, b}, {a, b}, {}, {2, 0, 0, 0, 0}},
        {"hand-written lines stay, the import follows them",
         {h1, h2},
         {},
         {a, b},
         false,
         {h1, h2, a, b},
         {a, b},
         {},
         {2, 0, 2, 0, 0}},
        {"a refresh replaces its own lines where they were",
         {h1, a, b, h2},
         {{Of(kS, {a, b})}},
         {a, c},
         false,
         {h1, a, c, h2},
         {a, c},
         {},
         {1, 1, 2, 0, 0}},
        {"a renamed contact keeps its place",
         {h1, "09077770000,旧姓", h2, a},
         {{Of(kS, {"09077770000,旧姓", a})}},
         {a, "09077770000,新姓"},
         false,
         {h1, "09077770000,新姓", h2, a},
         {a, "09077770000,新姓"},
         {},
         {1, 1, 2, 0, 0}},
        {"a hand-written line keeps its number",
         {"0311110000,手書き"},
         {},
         {"0311110000,サーバーの名前", b},
         false,
         {"0311110000,手書き", b},
         {b},
         {},
         {1, 0, 1, 1, 0}},
        {"a line of another source gives way to the last import",
         {"0311110000,古い名前", "0399990000,T2"},
         {{Of(kT, {"0311110000,古い名前", "0399990000,T2"})}},
         {"0311110000,新しい名前"},
         false,
         {"0399990000,T2", "0311110000,新しい名前"},
         {"0311110000,新しい名前"},
         {"0399990000,T2"},
         {1, 0, 1, 0, 1}},
        {"a hand-written line equal to the import's becomes the source's",
         {a},
         {},
         {a, b},
         false,
         {a, b},
         {a, b},
         {},
         {1, 0, 0, 0, 0}},
        {"a source's line edited by hand is the user's own now",
         {"0311110000,山田（自宅）"},
         {{Of(kS, {"0311110000,山田"})}},
         {"0311110000,山田"},
         false,
         {"0311110000,山田（自宅）"},
         {},
         {},
         {0, 0, 1, 1, 0}},
        {"lines that are no entry stay where they are",
         {"", "メモ", a},
         {{Of(kS, {a})}},
         {b},
         false,
         {"", "メモ", b},
         {b},
         {},
         {1, 1, 2, 0, 0}},
        {"a line written twice is claimed once",
         {a, a},
         {{Of(kS, {a})}},
         {b},
         false,
         {b, a},
         {b},
         {},
         {1, 1, 1, 0, 0}},
        {"replacing makes the file the import alone",
         {h1, "0399990000,T2"},
         {{Of(kT, {"0399990000,T2"})}},
         {a},
         true,
         {a},
         {a},
         {},
         {1, 2, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const BookMerge merge = MergeIntoBook(c.existing, c.record, Of(kS, c.fresh), c.replaceAll);
        EXPECT_EQ(merge.lines, c.lines) << c.name;
        // The checks below dereference this pointer, so a missing record ends the whole test and
        // the cases after it do not run. The source has to be found even when it owns no line, as
        // after the edit by hand.
        ASSERT_NE(merge.record.Find(kS), nullptr) << c.name;
        EXPECT_EQ(merge.record.Find(kS)->lines, c.ownLines) << c.name;
        EXPECT_EQ(merge.record.sources.last().id, kS) << c.name << ": the last import goes last";
        // Most cases have no kT and skip this. After replaceAll, a source that is forgotten and
        // one that is left without lines both fit.
        if (const SourceLines* other = merge.record.Find(kT)) {
            EXPECT_EQ(other->lines, c.otherLines) << c.name;
        }
        const Counts got{merge.added, merge.removed, merge.kept, merge.handMadeWins,
                         merge.takenOver};
        // Counts has no comparison of its own, so both sides are tied into tuples; one wrong
        // number then shows all five.
        EXPECT_EQ(std::tie(got.added, got.removed, got.kept, got.handMadeWins, got.takenOver),
                  std::tie(c.counts.added, c.counts.removed, c.counts.kept, c.counts.handMadeWins,
                           c.counts.takenOver))
            << c.name;
    }
}

TEST(BookMerge, ContentsCountEachSourceAndTheHandWrittenEntries) {
    // 09099999999 is in the record of kS but not among the book's lines below, so 仕事 counts 1 and
    // not 2: the lines still in the book are counted, not those remembered.
    BookRecord record{{Of(kT, {"0311110000,家族1", "0311110001,家族2"}),
                       Of(kS, {"09011112222,仕事", "09099999999,消された"})}};
    record.sources[0].name = "家族";
    record.sources[1].name = "仕事";
    const BookContents contents = ContentsOf(
        {"0311110000,家族1", "", "0311110001,家族2", "09011112222,仕事", "0120,手書き"}, record);
    // Has to hold before the list is indexed.
    ASSERT_EQ(contents.sources.size(), 2);
    EXPECT_EQ(contents.sources[0], (QPair<QString, int>{"家族", 2}));
    EXPECT_EQ(contents.sources[1], (QPair<QString, int>{"仕事", 1}));
    EXPECT_EQ(contents.handMade, 1) << "an empty line is no entry";
}

TEST(BookMerge, LineNumberFollowsTheCommaTextRule) {
    // A space parts the fields as a comma does, and quotes keep the comma inside a name from doing
    // so. A line with one field has no name, and its number comes back empty.
    EXPECT_EQ(AddressLineNumber("0311110000,\"山田, 太郎\""), "0311110000");
    EXPECT_EQ(AddressLineNumber("0311110000 山田"), "0311110000");
    EXPECT_EQ(AddressLineNumber("0311110000"), QString()) << "no name: RingWatch skips it";
    EXPECT_EQ(AddressLineNumber(""), QString());
}

} // namespace

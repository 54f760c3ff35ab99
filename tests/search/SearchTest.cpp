// The search rules on a small collection: each case names the rows it must
// find, in collection order.
#include "Search.h"
#include "ItemNames.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

// Each row starts as a default TBase; only BRNO and the listed items are set.
TBase makeRow(int brno, std::initializer_list<std::pair<int, const char16_t *>> items)
{
    TBase r;
    r.BRNO = brno;
    for (const auto &[item, text] : items)
        r.setItem(item, QString::fromUtf16(text));
    return r;
}

// r0..r5, each built to meet or miss a rule below.
Rows fixture()
{
    // There are six rows, and each BRNO equals its index, so the expected lists below are these
    // indices.
    return {
        makeRow(0, {{ISBN, u"406123456X"}, {Title, u"abc入門"}, {Author1, u"山田太郎"}, {Publication, u"講談社"},
                    {FirstY, u"2000"}, {FirstM, u"01"}, {FirstD, u"01"}, {Labels, u"文庫"},
                    {Purachase, u"購入"}, {Price, u"1000"}, {Tax1, u"8"}}),
        makeRow(1, {{Title, u"はじめて"}, {TitleKana, u"ABCﾖﾐ"}, {Author1, u"山田 太郎"}, {Publication, u"新潮社"},
                    {FirstY, u"1999"}, {FirstM, u"**"}, {FirstD, u"**"}, {Purachase, u"未購入"},
                    {Price, u"700"}}),
        makeRow(2, {{ISBN, u"4-10-000000-1"}, {Title, u"ＡＢＣ全角"}, {Author2, u"佐藤"}, {OtherAuthor, u"山田　太郎"},
                    {Publication, u"講談社"}, {FirstY, u"2003"}, {FirstM, u"05"}, {FirstD, u"12"},
                    {Series, u"猫"}, {Labels, u"文庫"}, {Purachase, u"購入"}, {Price, u"500"}, {Tax1, u"8"}}),
        makeRow(3, {{Title, u"猫と暮らす"}, {Author1, u"鈴木"}, {OtherAuthor, u"山田太郎"}, {FirstY, u"2003"},
                    {FirstM, u"11"}, {FirstD, u"02"}, {Labels, u"新書"}}),
        makeRow(4, {{Title, u"犬"}, {Memo, u"猫文庫"}, {ScheduleY, u"2003"}}),
        makeRow(5, {{Title, u"黒猫"}, {SubTitle, u"文集"}}),
    };
}

// `set` fills fresh default criteria, and `expected` lists the rows to find in collection order.
struct Case {
    const char *name;
    std::function<void(SearchCriteria &)> set;
    RowList expected;
};

// Builds criteria on the first-edition date item alone; an empty string leaves that field
// unfilled.
SearchCriteria dateRange(const char16_t *sy, const char16_t *sm, const char16_t *sd, const char16_t *ey,
                         const char16_t *em, const char16_t *ed)
{
    SearchCriteria c;
    c.dateItem = FirstY;
    c.startY = QString::fromUtf16(sy), c.startM = QString::fromUtf16(sm), c.startD = QString::fromUtf16(sd);
    c.endY = QString::fromUtf16(ey), c.endM = QString::fromUtf16(em), c.endD = QString::fromUtf16(ed);
    return c;
}

} // namespace

TEST(DetailSearch, RulesTable)
{
    const Rows rows = fixture();
    // "abc" finds row 0 by its title and row 1 by its reading ABCﾖﾐ. Row 1's 1999-**-** reads as
    // 1999-01-01, so an end of 2000-12-31 keeps it and a start of 2000-01-01 drops it. Rows 4 and
    // 5 have no first-edition year. An end of 2003-05-12 is inclusive for row 2, and a partial
    // "2003" finds rows 2 and 3. Row 5's 黒猫 and 文集 join into 黒猫文集, which holds 猫文. The year 2003
    // in rows 2, 3 and 4 is never matched as a keyword.
    const std::vector<Case> cases = {
        // Case is ignored (full-width letters too), width is not; the reading counts.
        {"title half-width", [](SearchCriteria &c) { c.title = u"abc"_qs; }, {0, 1}},
        {"title full-width lower", [](SearchCriteria &c) { c.title = u"ａｂｃ"_qs; }, {2}},
        // Spaces of either width are dropped on both sides for authors 1 and 2...
        {"author spacing", [](SearchCriteria &c) { c.author = u"山田　太郎"_qs; }, {0, 1}},
        // ... but kept for the other authors.
        {"other authors keep spaces",
         [](SearchCriteria &c) {
             c.author = u"山田　太郎"_qs;
             c.otherAuthors = true;
         },
         {0, 1, 2}},
        {"other authors ticked without an author text", [](SearchCriteria &c) { c.otherAuthors = true; },
         {0, 1, 2, 3, 4, 5}},
        {"pick equals whole text", [](SearchCriteria &c) { c.setPick(Publication, u"講談社"_qs); }, {0, 2}},
        {"pick is no substring", [](SearchCriteria &c) { c.setPick(Publication, u"講談"_qs); }, {}},
        {"AND title and publisher",
         [](SearchCriteria &c) {
             // Row 0 is the only row with abc in its title and 講談社 as its publisher.
             c.title = u"abc"_qs;
             c.setPick(Publication, u"講談社"_qs);
         },
         {0}},
        {"OR title or publisher",
         [](SearchCriteria &c) {
             c.title = u"abc"_qs;
             c.setPick(Publication, u"講談社"_qs);
             // abc gives rows 0 and 1 and 講談社 gives rows 0 and 2, so the union is 0, 1, 2.
             c.orMode = true;
         },
         {0, 1, 2}},
        // Range: "**" reads as 01; a row without the date never meets it.
        {"start only", [](SearchCriteria &c) { c = dateRange(u"2000", u"01", u"01", u"", u"", u""); }, {0, 2, 3}},
        {"end only", [](SearchCriteria &c) { c = dateRange(u"", u"", u"", u"2000", u"12", u"31"); }, {0, 1}},
        {"start and end", [](SearchCriteria &c) { c = dateRange(u"1999", u"01", u"01", u"2003", u"05", u"12"); },
         {0, 1, 2}},
        {"no bounds: rows that have the date", [](SearchCriteria &c) { c = dateRange(u"", u"", u"", u"", u"", u""); },
         {0, 1, 2, 3}},
        {"invalid start is no bound", [](SearchCriteria &c) { c = dateRange(u"2000", u"02", u"30", u"", u"", u""); },
         {0, 1, 2, 3}},
        {"partly filled end is no bound", [](SearchCriteria &c) { c = dateRange(u"", u"", u"", u"2000", u"", u""); },
         {0, 1, 2, 3}},
        // Partial start: text comparison, the end ignored.
        {"partial year", [](SearchCriteria &c) { c = dateRange(u"2003", u"", u"", u"1990", u"01", u"01"); }, {2, 3}},
        {"partial one-digit month", [](SearchCriteria &c) { c = dateRange(u"2003", u"5", u"", u"", u"", u""); }, {}},
        {"partial two-digit month", [](SearchCriteria &c) { c = dateRange(u"2003", u"05", u"", u"", u"", u""); }, {2}},
        // Keywords over all text items, joined without separators.
        {"keywords AND", [](SearchCriteria &c) { c.keywords = u"猫 文庫"_qs; }, {2, 4}},
        {"keywords OR",
         [](SearchCriteria &c) {
             // The doubled space leaves an empty keyword, which is ignored. 猫 finds rows 2, 3, 4
             // and 5, and 文庫 adds row 0.
             c.keywords = u"猫  文庫"_qs;
             c.orMode = true;
         },
         {0, 2, 3, 4, 5}},
        {"keyword across two items", [](SearchCriteria &c) { c.keywords = u"猫文"_qs; }, {4, 5}},
        {"dates are not keyword text", [](SearchCriteria &c) { c.keywords = u"2003"_qs; }, {}},
        {"keyword case", [](SearchCriteria &c) { c.keywords = u"ABC入"_qs; }, {0}},
        {"nothing entered AND", [](SearchCriteria &) {}, {0, 1, 2, 3, 4, 5}},
        {"nothing entered OR", [](SearchCriteria &c) { c.orMode = true; }, {}},
    };
    // Each case starts from default criteria and default amount settings, and its name labels any
    // failure.
    for (const Case &k : cases) {
        SearchCriteria c;
        k.set(c);
        EXPECT_EQ(DetailSearch(rows, c, {}).rows, k.expected) << k.name;
    }
}

// Doubled, leading, trailing and full-width spaces give empty keywords; an
// empty keyword must not make an AND search find nothing.
TEST(DetailSearch, EmptyKeywordsBetweenSpacesAreIgnored)
{
    const Rows rows = fixture();
    // Once the empty pieces between spaces are dropped, each typing splits into 猫 and 文庫, so the
    // AND result stays rows 2 and 4.
    for (const QString &typed : {u"猫  文庫"_qs, u"　猫　文庫　"_qs, u" 猫 　文庫"_qs}) {
        SearchCriteria c;
        c.keywords = typed;
        EXPECT_EQ(DetailSearch(rows, c, {}).rows, RowList({2, 4})) << typed.toStdString();
    }
    SearchCriteria spaces;
    spaces.keywords = u"　 "_qs;
    // Only spaces means no keywords, which finds every row, as an empty AND search does.
    EXPECT_EQ(DetailSearch(rows, spaces, {}).rows.size(), rows.size());
}

TEST(DetailSearch, AmountCountsPurchasedRowsOnly)
{
    SearchCriteria c;
    c.title = u"abc"_qs;
    c.setPick(Publication, u"講談社"_qs);
    c.orMode = true;
    const SearchResult r = DetailSearch(fixture(), c, {});
    ASSERT_EQ(r.rows.size(), 3u);
    // 1000 and 500 with 8% tax; the row not bought adds nothing.
    EXPECT_EQ(r.amount, 1620);
    // 1080 plus 540 makes 1620. The detail status text starts with a space and groups thousands;
    // the code-list text has no leading space.
    EXPECT_EQ(DetailSearchStatusText(3, 1620, ItemNames()), u" 【検索結果】　3冊　1,620円"_qs);
    EXPECT_EQ(CodeListStatusText(0, 0, ItemNames()), u"【検索結果】　0冊　0円"_qs);
    AmountSettings all;
    all.purchase = true;
    // With purchase set, row 1, marked 未購入, adds its 700, which has no tax item.
    EXPECT_EQ(DetailSearch(fixture(), c, all).amount, 1620 + 700);
}

TEST(CodeListSearch, SeparatorsXAndRepeats)
{
    const Rows rows = fixture();
    const struct {
        QStringList codes;
        RowList expected;
    } cases[] = {
        {{u"4-06-123456-x"_qs}, {0}},
        {{u"410000000-1"_qs}, {2}},        // hyphens of the stored code go too
        {{u"406123456x"_qs, u"406123456X"_qs}, {0, 0}}, // listed once per line
        {{u"406123456"_qs}, {}},           // equal, not a prefix
        {{u""_qs}, {1, 3, 4, 5}},          // a blank line: rows without a code
    };
    // "4-06-123456-x" finds row 0's 406123456X, with hyphens dropped and the x taken as X. Two
    // lines naming the same book list row 0 twice.
    for (const auto &k : cases)
        EXPECT_EQ(CodeListSearch(rows, k.codes, {}).rows, k.expected) << k.codes.join(u'|').toStdString();
}

// A book is found by any form of its ISBN, whichever form was stored;
// other codes match as before.
TEST(CodeListSearch, IsbnTenAndThirteenFindTheSameBook)
{
    // Row 0 stores a hyphenated ISBN-10 whose 13-digit form is 9784062165938. Row 3 stores those
    // 13 digits followed by a second code, and either form finds both rows. Row 2 stores a
    // lowercase x check character.
    const Rows rows{makeRow(0, {{ISBN, u"4-06-216593-7"}}),
                    makeRow(1, {{ISBN, u"9780306406157"}}),
                    makeRow(2, {{ISBN, u"020161622x"}}),
                    makeRow(3, {{ISBN, u"97840621659381920979014008"}}),
                    makeRow(4, {{ISBN, u"9791012345678"}}),
                    makeRow(5, {{ISBN, u"4901234567894"}}),
                    makeRow(6, {{ISBN, u"B00ABCDEFG"}})};
    const struct {
        QString code;
        RowList expected;
    } cases[] = {
        {u"9784062165938"_qs, {0, 3}},
        {u"4062165937"_qs, {0, 3}},
        {u"0 306 40615 2"_qs, {1}},
        {u"978-0-201-61622-4"_qs, {2}},
        {u"020161622X"_qs, {2}},
        {u"101234567X"_qs, {}},
        {u"979-10-12345-67-8"_qs, {4}},
        {u"4901-234567894"_qs, {5}},
        {u"9784901234566"_qs, {}},
        {u"B00ABCDEFG"_qs, {6}},
        {u"b00abcdefg"_qs, {}},
    };
    // A 979 ISBN has no ten-digit form and is found only as itself. The JAN in row 5 is found with
    // its hyphen dropped, and other codes such as B00ABCDEFG must match case exactly.
    for (const auto &k : cases)
        EXPECT_EQ(CodeListSearch(rows, {k.code}, {}).rows, k.expected) << k.code.toStdString();
}

TEST(SearchRows, SortsAsTheSearchList)
{
    const Rows rows = fixture();
    SearchCriteria c;
    c.keywords = u"猫"_qs;
    ListSettings lists;
    // The first sort key is item 2 and the other four are -1; the result must equal the search
    // order sorted by Title ascending.
    lists.findSort.items = {u"2"_qs, u"-1"_qs, u"-1"_qs, u"-1"_qs, u"-1"_qs};
    lists.findSort.directions = {u"up"_qs, u"up"_qs, u"up"_qs, u"up"_qs, u"up"_qs};
    // By title: 犬, 猫と暮らす, 黒猫, ＡＢＣ全角 in the lists' text order.
    RowList byTitle = SearchRows(rows, c, {}, lists);
    RowList expected = DetailSearch(rows, c, {}).rows;
    SortRowsByItem(rows, Title, u"up", expected);
    EXPECT_EQ(byTitle, expected);
    // A header click (descending by title) wins over the initial keys.
    SortRowsByItem(rows, Title, u"down", expected = DetailSearch(rows, c, {}).rows);
    // The header click is passed as -Title and must give Title descending, ahead of the keys in
    // lists.
    EXPECT_EQ(SearchRows(rows, c, {}, lists, u"ONLY ONE", -Title), expected);
}

TEST(SearchPage, ReleasedPresetAndDateChoices)
{
    // The preset runs from ten years before the given day up to that day: 2024-06-15 gives
    // 2014-06-15 to 2024-06-15.
    const DatePreset p = ReleasedPreset(QDate(2024, 6, 15));
    EXPECT_EQ(QStringList({p.startY, p.startM, p.startD, p.endY, p.endM, p.endD}),
              QStringList({u"2014"_qs, u"06"_qs, u"15"_qs, u"2024"_qs, u"06"_qs, u"15"_qs}));
    // There are eleven choices. The first, 発売済, uses the schedule year item, and the third, marked
    // ○, uses the edition year item.
    const std::vector<DateChoice> d = SearchDateChoices(ItemNames());
    ASSERT_EQ(d.size(), 11u);
    EXPECT_EQ(d[0].caption, u"発売済"_qs);
    EXPECT_EQ(d[0].yearItem, ScheduleY);
    EXPECT_EQ(d[1].caption, u"初版発行日"_qs);
    EXPECT_EQ(d[2].caption.left(1), u"○"_qs);
    EXPECT_EQ(d[2].yearItem, EditionY);
}

/*
 * Tests the record model: TBase rows of numbered text items, ItemValue rendering an item for
 * display or grouping, KanaRow headings, NormaliseDate, sorting rows by one or several items, and
 * the title list that groups rows into titles and counts their volumes. Rows come from makeRow
 * with item/value pairs and a row number, or in bulk from generateCollection. Sorting and grouping
 * reorder or fill a RowList of indexes into Rows, and BuildTitleList also writes each title's
 * Count into its first row. Warnings from date checks are caught by RecordingPrompts and compared
 * by kind and text.
 */
#include "RecordModel.h"
#include "SyntheticCollection.h"
#include "RecordingPrompts.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

using namespace korvel;


TEST(TBaseStorage, ItemsAreIndependentAfterEdits)
{
    TBase r = makeRow({{Title, u"タイトル"_qs}, {Memo, u"a\r\nb"_qs}, {OtherNote3, u"末尾"_qs}});
    // Each edit replaces one item, with a longer value or on an item that was unset; the others,
    // including a multi-line memo and the last item, keep their text.
    r.setItem(Title, u"長いタイトルに変更"_qs);
    r.setItem(ISBN, u"978"_qs);
    EXPECT_EQ(r.item(Title), u"長いタイトルに変更");
    EXPECT_EQ(r.item(Memo), u"a\r\nb");
    EXPECT_EQ(r.item(OtherNote3), u"末尾");
    EXPECT_EQ(r.item(ISBN), u"978");
    // An unset item and item number 69 both read as empty.
    EXPECT_TRUE(r.item(Count).isEmpty());
    EXPECT_TRUE(r.item(69).isEmpty());
}

TEST(ItemValue, ModesOfEveryKind)
{
    // Row number 7 is what item 0 displays; the day "**" marks an unknown day.
    const TBase r = makeRow({{FirstY, u"2003"_qs}, {FirstM, u"05"_qs}, {FirstD, u"**"_qs},
                             {Volume, u"１２Ａ"_qs}, {TitleKana, u"ヴァイオリン"_qs},
                             {FrontCover, u"http://img.example.jp/a/b.jpg"_qs}, {Cavinet, u"書斎\\棚1\\上段"_qs}},
                            7);
    struct Case { int item; ItemMode mode; QString expected; };
    // Display of the year joins year, month and day with slashes, Group gives the year and
    // GroupMonth year/month; the "**" day alone and an unset edition year give empty. Group folds
    // full-width Volume text to half-width, maps a kana title to its row heading, cuts a URL to
    // scheme and host with a trailing slash, and drops the last part of a backslash path.
    const Case cases[] = {
        {0, ItemMode::Display, u"7"_qs},
        {Count, ItemMode::Display, u"0"_qs},
        {FirstY, ItemMode::Display, u"2003/05/**"_qs},
        {FirstY, ItemMode::Group, u"2003"_qs},
        {FirstY, ItemMode::GroupMonth, u"2003/05"_qs},
        {FirstM, ItemMode::Group, u"05"_qs},
        {FirstD, ItemMode::Display, QString()},
        {EditionY, ItemMode::Display, QString()},
        {EditionY, ItemMode::GroupMonth, QString()},
        {Volume, ItemMode::Group, u"12A"_qs},
        {Volume, ItemMode::Display, u"１２Ａ"_qs},
        {TitleKana, ItemMode::Group, u"あ行"_qs},
        {TitleKana, ItemMode::Display, u"ヴァイオリン"_qs},
        {FrontCover, ItemMode::Group, u"http://img.example.jp/"_qs},
        {Cavinet, ItemMode::Group, u"書斎\\棚1"_qs},
        {Cavinet, ItemMode::Display, u"書斎\\棚1\\上段"_qs},
        {69, ItemMode::Display, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ItemValue(r, c.item, c.mode), c.expected) << "item " << c.item << " mode " << int(c.mode);

    const TBase single = makeRow({{Volume, u"ONLY ONE"_qs}, {FrontCover, u"C:\\pics\\a.jpg"_qs}});
    // GroupMonth gives empty for Volume, and Group cuts a Windows path back to its folder.
    EXPECT_EQ(ItemValue(single, Volume, ItemMode::GroupMonth), QString());
    EXPECT_EQ(ItemValue(single, Volume, ItemMode::Display), u"ONLY ONE");
    EXPECT_EQ(ItemValue(single, FrontCover, ItemMode::Group), u"C:\\pics");
    // With no rows and an empty list the lookup gives an empty string.
    EXPECT_EQ(ItemValue(Rows{}, RowList{}, Title, 0, ItemMode::Display), QString());
}

TEST(KanaRow, MapsFirstCharacter)
{
    // Kana of either kind or width give their row heading in hiragana: voiced ぽ goes under は行,
    // small ょ under や行, ン under わ行. Latin letters of any width or case give the full-width
    // capital. A long mark, small tsu, digit or ideograph stands as itself, and 𠮷, outside the
    // BMP, keeps both halves of its surrogate pair. Empty gives empty.
    const std::pair<QString, QString> cases[] = {
        {u"ヴィーナス"_qs, u"あ行"_qs}, {u"ｶﾀｶﾅ"_qs, u"か行"_qs}, {u"apple"_qs, u"Ａ"_qs},
        {u"ａｂｃ"_qs, u"Ａ"_qs}, {u"Zoo"_qs, u"Ｚ"_qs}, {u"漢字"_qs, u"漢"_qs}, {u"ぽ"_qs, u"は行"_qs},
        {u"ょ"_qs, u"や行"_qs}, {u"ン"_qs, u"わ行"_qs}, {u"ー"_qs, u"ー"_qs}, {u"ッ"_qs, u"ッ"_qs},
        {u"1巻"_qs, u"1"_qs}, {QString(), QString()}, {u"𠮷野家"_qs, u"𠮷"_qs},
    };
    for (const auto &[in, out] : cases) EXPECT_EQ(KanaRow(in), out) << in.toStdString();
}

TEST(NormaliseDate, CleansOrRejectsWithTheRightWarning)
{
    struct Case { QString y, m, d; bool lookupPage; TYMD expected; QString warning; };
    // H12 becomes 2000 and S64 1989. A missing month or day becomes "**", but with lookupPage the
    // day stays empty. 2001-02-29 is rejected silently while 2000-02-29 passes, and spaces inside
    // the year are removed. A missing year, a day without a month, two digits, month 13 or a bad
    // era year each warn; text with no digits, or three empty parts, give an empty result and no
    // prompt.
    const Case cases[] = {
        {u"H12"_qs, u"3"_qs, QString(), false, {u"2000"_qs, u"03"_qs, u"**"_qs}, {}},
        {u"h12"_qs, u"3"_qs, QString(), true, {u"2000"_qs, u"03"_qs, QString()}, {}},
        {u"S64"_qs, u"1"_qs, u"7"_qs, false, {u"1989"_qs, u"01"_qs, u"07"_qs}, {}},
        {u"2001"_qs, u"2"_qs, u"29"_qs, false, {}, {}},
        {u"2000"_qs, u"2"_qs, u"29"_qs, false, {u"2000"_qs, u"02"_qs, u"29"_qs}, {}},
        {u" 2 0 1 0 "_qs, u"4"_qs, u"1"_qs, false, {u"2010"_qs, u"04"_qs, u"01"_qs}, {}},
        {u"2003"_qs, QString(), QString(), false, {u"2003"_qs, u"**"_qs, u"**"_qs}, {}},
        {QString(), u"5"_qs, QString(), false, {}, u"年を入力して下さい"_qs},
        {u"2003"_qs, QString(), u"5"_qs, false, {}, u"月を入力して下さい"_qs},
        {u"99"_qs, QString(), QString(), false, {}, u"年は4桁で入力してください"_qs},
        {u"2003"_qs, u"13"_qs, QString(), false, {}, u"月は1～12の間で入力してください"_qs},
        {u"Hxx"_qs, u"1"_qs, u"1"_qs, false, {}, u"年入力に誤りがあります"_qs},
        {u"abcd"_qs, u"x"_qs, u"y"_qs, false, {}, {}},
        {QString(), QString(), QString(), false, {}, {}},
    };
    for (const Case &c : cases) {
        test::RecordingPrompts p;
        // Fresh prompts per case, so a warning is checked as the only one shown.
        const TYMD r = NormaliseDate(c.y, c.m, c.d, p, c.lookupPage);
        EXPECT_EQ(r, c.expected) << c.y.toStdString() << "/" << c.m.toStdString() << "/" << c.d.toStdString();
        if (c.warning.isEmpty()) {
            EXPECT_TRUE(p.shown.empty()) << p.texts().join(u'|').toStdString();
        } else {
            ASSERT_EQ(p.shown.size(), 1u);
            EXPECT_EQ(p.shown[0].kind, u"warning");
            EXPECT_EQ(p.shown[0].text, c.warning);
        }
    }
    // 1900 is not a leap year though divisible by 4, 2024 is, and a two-digit year fails.
    EXPECT_TRUE(IsCalendarDate(u"2024"_qs, u"02"_qs, u"29"_qs));
    EXPECT_FALSE(IsCalendarDate(u"1900"_qs, u"02"_qs, u"29"_qs));
    EXPECT_FALSE(IsCalendarDate(u"24"_qs, u"02"_qs, u"01"_qs));
}

namespace {

// Builds one row per value with Title set to its index, lists the rows in input order, sorts the
// list by item in direction dir and returns that item's text in the sorted order.
QStringList sortedValues(std::initializer_list<QString> values, int item, const QString &dir)
{
    Rows rows;
    RowList list;
    for (const QString &v : values) {
        rows.push_back(makeRow({{item, v}, {Title, QString::number(rows.size())}}, int(rows.size())));
        list.push_back(int(rows.size()) - 1);
    }
    SortRowsByItem(rows, item, dir, list);
    QStringList out;
    for (int i : list) out << rows[size_t(i)].itemString(item);
    return out;
}

} // namespace

TEST(SortRows, VolumeAndTextRules)
{
    // Volume sorts numbers by value, 9 before 12; a number followed by text sorts after a plain
    // number, and "下" and "上" keep input order in both directions.
    EXPECT_EQ(sortedValues({u"12"_qs, u"9"_qs}, Volume, u"up"_qs), (QStringList{u"9"_qs, u"12"_qs}));
    EXPECT_EQ(sortedValues({u"9巻"_qs, u"12"_qs}, Volume, u"up"_qs), (QStringList{u"12"_qs, u"9巻"_qs}));
    EXPECT_EQ(sortedValues({u"下"_qs, u"上"_qs}, Volume, u"up"_qs), (QStringList{u"下"_qs, u"上"_qs}));
    EXPECT_EQ(sortedValues({u"下"_qs, u"上"_qs}, Volume, u"down"_qs), (QStringList{u"下"_qs, u"上"_qs}));
    EXPECT_EQ(sortedValues({u"9"_qs, u"12"_qs, u"9巻"_qs}, Volume, u"down"_qs),
              (QStringList{u"9巻"_qs, u"12"_qs, u"9"_qs}));
    // Case-insensitive and stable: "abc" and "ABC" keep their order both ways.
    EXPECT_EQ(sortedValues({u"b"_qs, u"abc"_qs, u"ABC"_qs}, Title + 2, u"up"_qs),
              (QStringList{u"abc"_qs, u"ABC"_qs, u"b"_qs}));
    EXPECT_EQ(sortedValues({u"abc"_qs, u"b"_qs, u"ABC"_qs}, Title + 2, u"down"_qs),
              (QStringList{u"b"_qs, u"abc"_qs, u"ABC"_qs}));
    // A direction other than "up" or "down" leaves the order as given.
    EXPECT_EQ(sortedValues({u"b"_qs, u"a"_qs}, Title + 2, u"sideways"_qs), (QStringList{u"b"_qs, u"a"_qs}));
}

// The collator ignored kana type and width along with case, so あ/ア, ｱ/ア
// and Ａ/A kept file order.
TEST(SortRows, CaseIsIgnoredButKanaTypeAndWidthCount)
{
    // Pairs given in ascending order; `same` pairs keep the order they come in.
    struct Case { QString first, second; bool same; };
    // Case folds, but hiragana comes before katakana, full-width before half-width kana,
    // half-width before full-width Latin, small before full-size kana, and ガ before ｶﾞ. In "アア"
    // against "あい" the second letter decides before kana type, and "abc" comes before "ABD" by c
    // and d alone.
    const Case cases[] = {
        {u"a"_qs, u"A"_qs, true},        {u"ａ"_qs, u"Ａ"_qs, true},
        {u"Book"_qs, u"bOOK"_qs, true},  {u"あ"_qs, u"ア"_qs, false},
        {u"ア"_qs, u"ｱ"_qs, false},      {u"A"_qs, u"Ａ"_qs, false},
        {u"a"_qs, u"ａ"_qs, false},      {u"ガ"_qs, u"ｶﾞ"_qs, false},
        {u"ぁ"_qs, u"あ"_qs, false},     {u"アア"_qs, u"あい"_qs, false}, // kana type never beats the letter
        {u"abc"_qs, u"ABD"_qs, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.first + u" / "_qs + c.second).toStdString());
        const QStringList asc{c.first, c.second}, desc{c.second, c.first};
        // Equal keys must keep input order in both directions; different keys must come out
        // ascending for "up" and descending for "down" from the opposite starting order.
        if (c.same) {
            for (const QString &dir : {u"up"_qs, u"down"_qs}) {
                EXPECT_EQ(sortedValues({c.first, c.second}, Title + 2, dir), asc);
                EXPECT_EQ(sortedValues({c.second, c.first}, Title + 2, dir), desc);
            }
        } else {
            EXPECT_EQ(sortedValues({c.second, c.first}, Title + 2, u"up"_qs), asc);
            EXPECT_EQ(sortedValues({c.first, c.second}, Title + 2, u"down"_qs), desc);
        }
    }
}

TEST(SortRows, SeveralKeysLeastSignificantFirst)
{
    Rows rows;
    const std::pair<QString, QString> data[] = {
        {u"B社"_qs, u"い"_qs}, {u"A社"_qs, u"う"_qs}, {u"B社"_qs, u"あ"_qs}, {u"A社"_qs, u"あ"_qs}};
    RowList list;
    for (const auto &[pub, title] : data) {
        rows.push_back(makeRow({{Publication, pub}, {Title, title}}, int(rows.size())));
        list.push_back(int(rows.size()) - 1);
    }
    RowList manual = list;
    // Two stable passes, title first and then publisher descending, give B社あ (2), B社い (0), A社あ
    // (3), A社う (1).
    SortRowsByItem(rows, Title, u"up", manual);
    SortRowsByItem(rows, Publication, u"down", manual);
    EXPECT_EQ(manual, (RowList{2, 0, 3, 1}));
    // Keys "13", "2" with "down", "up": publisher descending, then title.
    SortRowsByKeys(rows, {u"13"_qs, u"2"_qs, u"-1"_qs, u"x"_qs, u"-1"_qs},
                   {u"down"_qs, u"up"_qs, u"up"_qs, u"up"_qs, u"up"_qs}, list);
    // The "-1" and "x" slots add nothing to the order, since the five-key sort equals the two
    // manual passes.
    EXPECT_EQ(list, manual);
}

TEST(TitleList, GroupsByShownKeyItemsAndFilter)
{
    Rows rows;
    rows.push_back(makeRow({{Title, u"本"_qs}, {Author1, u"甲"_qs}, {Kind, u"小説"_qs}}, 0));
    rows.push_back(makeRow({{Title, u"本"_qs}, {Author1, u"乙"_qs}, {Kind, u"漫画"_qs}}, 1));
    rows.push_back(makeRow({{Title, u"別"_qs}, {Author1, u"甲"_qs}, {Kind, u"小説"_qs}}, 2));
    rows.push_back(makeRow({{Title, u"本"_qs}, {Author1, u"甲"_qs}, {Kind, u"小説"_qs}}, 3));

    TitleKeyShown titleOnly{};
    titleOnly[0] = true;
    // Each group is listed by its first row, whose Count holds the number of further rows, so
    // Count + 1 is the volume count: 本 is rows 0, 1 and 3, headed by 0 with 3.
    RowList t = BuildTitleList(rows, titleOnly);
    EXPECT_EQ(t, (RowList{0, 2}));
    EXPECT_EQ(rows[0].Count + 1, 3);

    TitleKeyShown withAuthor = titleOnly;
    withAuthor[2] = true; // Author1
    t = BuildTitleList(rows, withAuthor);
    // The author splits 本 into 甲 (rows 0 and 3) and 乙 (row 1).
    EXPECT_EQ(t, (RowList{0, 1, 2}));
    EXPECT_EQ(rows[0].Count + 1, 2);
    EXPECT_EQ(rows[1].Count + 1, 1);

    // Only rows that pass the tree filter count as volumes.
    const RowFilter novels = [](const TBase &r) { return r.item(Kind) == u"小説"; };
    // The filter drops row 1, a manga, so 本 keeps rows 0 and 3.
    t = BuildTitleList(rows, titleOnly, novels);
    EXPECT_EQ(t, (RowList{0, 2}));
    EXPECT_EQ(rows[0].Count + 1, 2);

    TitleKeyShown none{};
    t = BuildTitleList(rows, none);
    // With no key shown all four rows form one title.
    EXPECT_EQ(t, (RowList{0}));
    EXPECT_EQ(rows[0].Count + 1, 4);

    RowList volumes{99};
    // CollectVolumes appends to the list, keeping 99, the rows sharing row 3's title; with the
    // flag true the filter applies and gives 0 and 3, with false it does not and gives 0, 1 and 3.
    CollectVolumes(rows, titleOnly, 3, true, novels, volumes);
    EXPECT_EQ(volumes, (RowList{99, 0, 3}));
    volumes.clear();
    CollectVolumes(rows, titleOnly, 3, false, novels, volumes);
    EXPECT_EQ(volumes, (RowList{0, 1, 3}));
}

// The indexed grouping gives what comparing each row with every title gives.
TEST(TitleList, SameAsComparingWithEveryTitle)
{
    // The reference loop compares each row with every title found so far on the shown key items
    // and counts the later rows that match each title; the indexed BuildTitleList must give the
    // same heads in the same order.
    Rows rows = generateCollection(1500, 3);
    const TitleKeyShown configs[] = {
        {true, false, true, false, false, false, false, false, true, false, false, false, false},
        {true, false, false, false, false, false, false, true, false, false, false, false, false},
        {false, false, false, false, false, false, false, false, true, false, false, true, false},
    };
    const RowFilter everyThird = [](const TBase &r) { return r.BRNO % 3 != 0; };
    for (const TitleKeyShown &shown : configs) {
        for (const RowFilter &filter : {RowFilter{}, everyThird}) {
            RowList expected;
            std::vector<int> counts;
            for (const TBase &row : rows) {
                if (filter && !filter(row)) continue;
                size_t t = 0;
                for (; t < expected.size(); ++t) {
                    bool same = true;
                    for (size_t i = 0; i < kTitleKeyItems.size(); ++i)
                        if (shown[i] && rows[size_t(expected[t])].item(kTitleKeyItems[i]) != row.item(kTitleKeyItems[i]))
                            same = false;
                    if (same) break;
                }
                if (t == expected.size()) {
                    expected.push_back(row.BRNO);
                    counts.push_back(0);
                } else {
                    ++counts[t];
                }
            }
            const RowList got = BuildTitleList(rows, shown, filter);
            ASSERT_EQ(got, expected);
            // The Count of each title head must equal the number of later rows matched to it.
            for (size_t t = 0; t < got.size(); ++t) EXPECT_EQ(rows[size_t(got[t])].Count, counts[t]);
        }
    }
}

// Volumes read as they are counted, whatever order the file or the ISBNs
// give; each title stays where its first volume stood.
TEST(VolumeOrder, CountedOrderWithinEachTitle)
{
    const struct {
        const char16_t *a, *b;
        int sign;
    } pairs[] = {
        {u"2", u"10", -1}, {u"１０", u"9", 1}, {u"01", u"1", 1}, {u"上", u"下", -1}, {u"上", u"中", -1},
        {u"中", u"下", -1}, {u"前編", u"後編", -1}, {u"第2巻", u"第10巻", -1}, {u"", u"1", -1},
        {u"3", u"別冊", -1}, {u"Vol.2", u"vol.2", 0}, {u"12上", u"12下", -1},
    };
    // Each pair is compared both ways and only the sign is checked, so the order must be
    // antisymmetric: １０ after 9 by value, 01 after 1, 上 < 中 < 下, 前編 < 後編, empty first, a number
    // before other text, and case ignored.
    for (const auto &p : pairs) {
        SCOPED_TRACE(QString::fromUtf16(p.a).toStdString() + " / " + QString::fromUtf16(p.b).toStdString());
        const int c = compareVolumeTexts(QStringView(p.a), QStringView(p.b));
        EXPECT_EQ((c > 0) - (c < 0), p.sign);
        const int back = compareVolumeTexts(QStringView(p.b), QStringView(p.a));
        EXPECT_EQ((back > 0) - (back < 0), -p.sign);
    }

    Rows rows;
    const char16_t *volumes[] = {u"10", u"2", u"下", u"1", u"上"};
    const char16_t *titles[] = {u"本", u"本", u"別", u"本", u"別"};
    for (int i = 0; i < 5; ++i)
        rows.push_back(makeRow({{Title, QString::fromUtf16(titles[i])}, {Volume, QString::fromUtf16(volumes[i])},
                                {ISBN, QString::number(9784000000000LL - i)}}, i));
    TitleKeyShown titleOnly{};
    titleOnly[0] = true;
    // 別 is rows 2 (下) and 4 (上), 本 rows 0 (10), 1 (2) and 3 (1); 別 leads because row 2 stood
    // first, and each title's rows are then put in counted order.
    RowList list{2, 0, 4, 1, 3}; // as an ISBN order might leave them
    SortVolumesWithinTitles(rows, titleOnly, list);
    EXPECT_EQ(list, (RowList{4, 2, 3, 1, 0})); // 別: 上 下; 本: 1 2 10
}

// The statistics table: grouping, options, sums, order and its file.
#include "Cp932.h"
#include "FileSizeLimit.h"
#include "Statistics.h"
#include "StatusTotals.h"
#include "SyntheticCollection.h"
#include "TestUtil.h"
#include "TextFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

using Items = std::initializer_list<std::pair<int, QString>>;

// Builds one row per list of (item, text) pairs. The second argument to makeRow is the row's
// position, so rows are numbered 0, 1, 2 in the order given.
Rows makeRows(std::initializer_list<Items> specs)
{
    Rows rows;
    for (const Items &items : specs) rows.push_back(makeRow(items, int(rows.size())));
    return rows;
}

// value -> count, in table order
std::vector<std::pair<QString, qint64>> counts(const StatisticsTable &t)
{
    std::vector<std::pair<QString, qint64>> out;
    for (const StatisticsRow &r : t) out.emplace_back(r.value, r.count);
    return out;
}

using Counts = std::vector<std::pair<QString, qint64>>;

} // namespace

TEST(Statistics, DatesGroupByYearOrByYearAndMonth)
{
    const Rows rows = makeRows({
        {{FirstY, "2003"}, {FirstM, "05"}, {FirstD, "01"}},
        {{FirstY, "2003"}, {FirstM, "05"}, {FirstD, "**"}},
        {{FirstY, "2003"}, {FirstM, "11"}, {FirstD, "20"}},
        {{FirstY, "1999"}, {FirstM, "**"}, {FirstD, "**"}},
        {},
    });
    // Item 26 groups by year alone. The three 2003 rows make one entry of 3, whatever their month,
    // and the undated row makes the "" entry. Entries appear in the order their values were first
    // met.
    EXPECT_EQ(counts(ComputeStatistics(rows, 26, {})), (Counts{{"2003", 3}, {"1999", 1}, {"", 1}}));
    EXPECT_EQ(counts(ComputeStatistics(rows, 27, {})),
              (Counts{{"2003/05", 2}, {"2003/11", 1}, {"1999/**", 1}, {"", 1}}));
    // The read-end date's month entry reads its own year and month.
    const Rows read = makeRows({{{ReadEndY, "2020"}, {ReadEndM, "01"}}, {{ReadEndY, "2020"}, {ReadEndM, "01"}}});
    // Both rows share 2020/01, so one entry counts 2.
    EXPECT_EQ(counts(ComputeStatistics(read, 52, {})), (Counts{{"2020/01", 2}}));
}

TEST(Statistics, MergedAuthorsCountEachRowOnceUnderEachName)
{
    const Rows rows = makeRows({
        {{Author1, "甲"}, {Author2, "乙"}},
        {{Author1, "乙"}, {Author2, "甲"}},
        {{Author1, "甲"}, {Author2, "甲"}}, // the same name twice is one book of that author
        {{Author1, "丙"}},
    });
    StatisticsOptions o;
    // Unmerged, only the first author counts: 甲 in rows 0 and 2, and 乙 and 丙 once each.
    EXPECT_EQ(counts(ComputeStatistics(rows, Author1, o)), (Counts{{"甲", 2}, {"乙", 1}, {"丙", 1}}));
    o.authorsMerged = true;
    // Merged, each row also adds its second author unless it equals the first. 甲 gets rows 0, 1
    // and 2 for 3, and 乙 gets rows 0 and 1. Row 3's empty second author makes the "" entry, which
    // comes last because it is met last.
    EXPECT_EQ(counts(ComputeStatistics(rows, Author1, o)), (Counts{{"甲", 3}, {"乙", 2}, {"丙", 1}, {"", 1}}));
    // Starting from the second author, its names come first.
    EXPECT_EQ(counts(ComputeStatistics(rows, Author2, o)), (Counts{{"乙", 2}, {"甲", 3}, {"", 1}, {"丙", 1}}));
    // With empty values skipped the "" entry goes, so the table sums 3 + 2 + 1.
    o.skipEmpty = true;
    const StatisticsTable t = ComputeStatistics(rows, Author1, o);
    qint64 total = 0;
    for (const StatisticsRow &r : t) total += r.count;
    EXPECT_EQ(total, 6); // more than the four rows: two books have two authors
    // Readings group by their kana row; both readings in one row are one entry.
    const Rows kana = makeRows({{{Author1Kana, "ｱｲ"}, {Author2Kana, "ｲﾄｳ"}}, {{Author1Kana, "ｶﾜ"}, {Author2Kana, "ｱｷ"}}});
    // Row 0's readings both fall in あ行 and count once there. Row 1 adds one to か行 and one to あ行,
    // giving 2 and 1.
    EXPECT_EQ(counts(ComputeStatistics(kana, Author1Kana, o)), (Counts{{"あ行", 2}, {"か行", 1}}));
    // Other items ignore the option.
    EXPECT_EQ(counts(ComputeStatistics(rows, Publication, o)), Counts{});
}

TEST(Statistics, SkipsLeaveOutUnpurchasedUnreadAndEmptyValues)
{
    const Rows rows = makeRows({
        {{Publication, "A社"}, {Purachase, "購入"}, {Read, "既読"}},
        {{Publication, "A社"}, {Purachase, "未購入"}, {Read, "既読"}},
        {{Publication, "B社"}, {Purachase, "購入"}, {Read, "未読"}},
        {{Purachase, "購入"}, {Read, "既読"}},
    });
    // Each case turns on some skips and gives the table it must produce. Skipping unpurchased
    // drops row 1, so A社 counts 1. Skipping unread drops row 2 and with it B社. Skipping empty
    // drops row 3's "" entry.
    struct Case { bool unpurchased, unread, empty; Counts want; };
    const Case cases[] = {
        {false, false, false, {{"A社", 2}, {"B社", 1}, {"", 1}}},
        {true, false, false, {{"A社", 1}, {"B社", 1}, {"", 1}}},
        {false, true, false, {{"A社", 2}, {"", 1}}},
        {false, false, true, {{"A社", 2}, {"B社", 1}}},
        {true, true, true, {{"A社", 1}}},
    };
    for (const Case &c : cases) {
        StatisticsOptions o;
        o.skipUnpurchased = c.unpurchased;
        o.skipUnread = c.unread;
        o.skipEmpty = c.empty;
        // The streamed flags name the failing case in the output.
        EXPECT_EQ(counts(ComputeStatistics(rows, Publication, o)), c.want)
            << c.unpurchased << c.unread << c.empty;
    }
}

TEST(Statistics, SumsPagesAndPricesWithTaxInHundredths)
{
    const Rows rows = makeRows({
        {{Kind, "文学"}, {Page, "320"}, {Price, "105"}, {Tax1, "5"}, {PurchasePrice, "999"}, {Tax2, "8"}},
        {{Kind, "文学"}, {Page, "abc"}, {Price, "1,000"}, {Tax1, "8"}, {PurchasePrice, "1000"}, {Tax2, "税込"}},
        {{Kind, "文学"}, {Page, "80"}, {Price, "1980"}, {Tax1, "10"}, {PurchasePrice, "500"}, {Tax2, "0"}},
    });
    // Each reckoning string must give these sums. "4-5" rounds 110.25 down and 1078.92 up, "-"
    // drops the fraction of both, and "1-9" raises 110.25 to 111. A purchase price of 1000 with
    // tax "税込", and 500 with tax "0", add as they stand.
    struct Case { const char *reckon; qint64 price, paid; };
    // 105 × 1.05 = 110.25, 999 × 1.08 = 1078.92, 1980 × 1.10 = 2178; "1,000"
    // is not an integer and adds nothing; "税込" keeps the price.
    const Case cases[] = {{"4-5", 110 + 2178, 1079 + 1000 + 500},
                          {"-", 110 + 2178, 1078 + 1000 + 500},
                          {"1-9", 111 + 2178, 1079 + 1000 + 500}};
    for (const Case &c : cases) {
        StatisticsOptions o;
        o.taxReckon = QString::fromLatin1(c.reckon);
        const StatisticsTable t = ComputeStatistics(rows, Kind, o);
        // All three rows share one kind, so there is one entry; ASSERT stops the case before t[0]
        // is read from an empty table.
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0].count, 3);
        // Page "abc" adds nothing, leaving 320 + 80.
        EXPECT_EQ(t[0].pages, 400);
        EXPECT_EQ(t[0].price, c.price) << c.reckon;
        EXPECT_EQ(t[0].paid, c.paid) << c.reckon;
    }
}

TEST(Statistics, SortsByEveryColumnBothWays)
{
    // Fields run value, count, pages, list price, purchase price. State n sorts by field n
    // ascending and -n descending; state 4, for example, orders by price 70, 200, 5000.
    StatisticsTable t{{"い", 9, 100, 5000, 10}, {"あ", 10, 30, 200, 30}, {"う", 1, 2000, 70, 20}};
    auto values = [](const StatisticsTable &t) {
        QStringList v;
        for (const StatisticsRow &r : t) v << r.value;
        return v;
    };
    struct Case { int state; QStringList want; };
    const Case cases[] = {
        {1, {"あ", "い", "う"}}, {-1, {"う", "い", "あ"}},
        {2, {"う", "い", "あ"}}, {-2, {"あ", "い", "う"}}, // 9 before 10: compared as numbers
        {3, {"あ", "い", "う"}}, {-3, {"う", "い", "あ"}},
        {4, {"う", "あ", "い"}}, {-4, {"い", "あ", "う"}},
        {5, {"い", "う", "あ"}}, {-5, {"あ", "う", "い"}},
    };
    for (const Case &c : cases) {
        StatisticsTable s = t;
        SortStatistics(s, c.state);
        EXPECT_EQ(values(s), c.want) << c.state;
    }
    // Beyond the widths the zero-padded texts had: 100,000 volumes sort after 99,999.
    StatisticsTable big{{"x", 100000}, {"y", 99999}};
    // Counts compare as numbers, so 99999 sorts before 100000 ascending.
    SortStatistics(big, 2);
    EXPECT_EQ(values(big), (QStringList{"y", "x"}));
    // Equal entries keep their first-seen order in both directions.
    StatisticsTable ties{{"b", 1}, {"a", 1}, {"c", 2}};
    // Descending by count puts c (2) first, then b and a in their given order rather than
    // reversed.
    SortStatistics(ties, -2);
    EXPECT_EQ(values(ties), (QStringList{"c", "b", "a"}));
    // Clicks: a new column ascends, the same one reverses.
    EXPECT_EQ(nextStatisticsSortState(0, 2), 2);
    EXPECT_EQ(nextStatisticsSortState(2, 2), -2);
    EXPECT_EQ(nextStatisticsSortState(-2, 2), 2);
    EXPECT_EQ(nextStatisticsSortState(-2, 4), 4);
}

TEST(Statistics, OnePassGivesTheTableOfTheLinearSearch)
{
    // A generated collection is checked against a plain per-value search for every offered item,
    // merged and not.
    const Rows rows = generateCollection(3000, 7);
    for (int item : kStatisticsItems) {
        for (bool merged : {false, true}) {
            StatisticsOptions o;
            o.authorsMerged = merged;
            const StatisticsTable got = ComputeStatistics(rows, item, o);
            // The plain accumulation: search the entries in order for every value.
            StatisticsTable want;
            // Reference accumulation: find the entry by linear search and append it when new. Then
            // add one to the count, the page number when it is an integer, and both prices
            // reckoned with "4-5", which the default options must therefore match.
            auto add = [&](const QString &v, const TBase &row) {
                auto it = std::find_if(want.begin(), want.end(), [&](const StatisticsRow &r) { return r.value == v; });
                if (it == want.end()) {
                    want.push_back({v});
                    it = want.end() - 1;
                }
                int p = 0;
                ++it->count;
                it->pages += isInteger(row.item(Page), &p) ? p : 0;
                it->price += AmountWithTax(row.itemString(Price), row.itemString(Tax1), u"4-5"_qs);
                it->paid += AmountWithTax(row.itemString(PurchasePrice), row.itemString(Tax2), u"4-5"_qs);
            };
            for (const TBase &row : rows) {
                // Year-month items read the item just before them in GroupMonth mode; every other
                // item is read in Group mode.
                auto value = [&](int it) {
                    return isYearMonthStatisticsItem(it) ? ItemValue(row, it - 1, ItemMode::GroupMonth)
                                                         : ItemValue(row, it, ItemMode::Group);
                };
                add(value(item), row);
                // A partner of 0 means there is no second author item. The partner's value counts
                // only when it differs, so a row naming one author twice is one book.
                const int partner = merged ? statisticsAuthorPartner(item) : 0;
                if (partner && value(partner) != value(item)) add(value(partner), row);
            }
            // Sizes are checked first so the loop below can index both tables; entries must match
            // in order as well as in sums.
            ASSERT_EQ(got.size(), want.size()) << item;
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].value, want[i].value) << item;
                EXPECT_EQ(got[i].count, want[i].count) << item;
                EXPECT_EQ(got[i].pages, want[i].pages) << item;
                EXPECT_EQ(got[i].price, want[i].price) << item;
                EXPECT_EQ(got[i].paid, want[i].paid) << item;
            }
        }
    }
}

TEST(Statistics, CaptionsOfTheOfferedItems)
{
    const ItemNames names;
    // The caption of item 26 is its item name plus "－年", 27 borrows item 26's name with "－年月", and
    // other items use their own name.
    EXPECT_EQ(statisticsItemCaption(26, names), names.itemName(26) + u"－年"_qs);
    EXPECT_EQ(statisticsItemCaption(27, names), names.itemName(26) + u"－年月"_qs);
    EXPECT_EQ(statisticsItemCaption(13, names), names.itemName(13));
    // Item 2 is not offered, and asking for it gives an empty table rather than a grouping.
    EXPECT_FALSE(isStatisticsItem(2));
    EXPECT_TRUE(ComputeStatistics(makeRows({{{Title, "x"}}}), 2, {}).empty());
}

TEST(Statistics, SavedTextHoldsTheShownColumnsInShiftJis)
{
    const ItemNames names;
    // Captions index from 0, so columns[1] is the caption of column 2, the count.
    const StatisticsCaptions c = StatisticsCaptions::from(names);
    EXPECT_EQ(c.columns[1], u"総冊数"_qs);
    EXPECT_EQ(c.columns[2], u"ページ数"_qs);
    EXPECT_EQ(c.columns[3], u"定価"_qs);
    EXPECT_EQ(c.columns[4], u"購入価格"_qs);
    const StatisticsTable t{{"講談社", 12, 3456, 1234567, 0}, {"", 1, 0, 0, 0}};
    // Cells put thousands separators in the numbers and units after them; a purchase price of 0
    // still reads "0円".
    EXPECT_EQ(StatisticsCells(t[0], c), (QStringList{"講談社", "12冊", "3,456P", "1,234,567円", "0円"}));
    // Header and lines hold the same columns, in the order given.
    struct Case {
        StatisticsColumns columns;
        QString text;
    };
    // Fields holding a comma are quoted, lines end in CRLF, and the header follows the same column
    // list as the lines. In the last case only column 1 survives, and the empty value alone on its
    // line is written as "".
    const Case cases[] = {
        {kAllStatisticsColumns, u"集計項目,総冊数,ページ数,定価,購入価格\r\n"
                                u"講談社,12冊,\"3,456P\",\"1,234,567円\",0円\r\n"
                                u",1冊,0P,0円,0円\r\n"_qs},
        {{1, 2, 4, 5}, u"集計項目,総冊数,定価,購入価格\r\n"
                       u"講談社,12冊,\"1,234,567円\",0円\r\n"
                       u",1冊,0円,0円\r\n"_qs},
        {{4, 1, 3}, u"定価,集計項目,ページ数\r\n"
                    u"\"1,234,567円\",講談社,\"3,456P\"\r\n"
                    u"0円,,0P\r\n"_qs},
        {{1, 0, 6}, u"集計項目\r\n講談社\r\n\"\"\r\n"_qs}, // numbers outside the table are left out
    };
    for (const Case &k : cases)
        EXPECT_EQ(StatisticsCommaText(t, c, k.columns), k.text) << k.columns.size();

    QTemporaryDir dir;
    const QString path = dir.filePath(u"stat.txt"_qs);
    // The saved file must be, byte for byte, the CP932 encoding of the matching comma text.
    ASSERT_TRUE(SaveStatisticsFile(path, t, c, {1, 2, 4, 5}));
    EXPECT_EQ(fileBytes(path), encodeCp932(cases[1].text));
}

TEST(Statistics, FailedSaveLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"stat.txt"_qs);
    const QByteArray old("old table\r\n");
    // Seeds the target with known content to compare after the failed save.
    ASSERT_TRUE(writeFileAtomic(path, old));
    StatisticsTable t;
    // 2000 entries make the text larger than the 4096-byte limit below.
    for (int i = 0; i < 2000; ++i) t.push_back({u"出版社%1"_qs.arg(i), i, i, i, i});
    const StatisticsCaptions c = StatisticsCaptions::from(ItemNames());
    QString error;
    {
        // The limit lasts only for this block. If it could not be set the case would prove
        // nothing, hence the assert.
        test::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.active());
        // The save must report failure and fill error.
        EXPECT_FALSE(SaveStatisticsFile(path, t, c, kAllStatisticsColumns, &error));
    }
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(fileBytes(path), old);
    // Only the target remains in the folder, so the failed write left no temporary file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"stat.txt"_qs}); // no temporary file left
}

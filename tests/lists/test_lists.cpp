// The list machinery without widgets: columns and their persistence, line
// texts, sorting rules, status texts, kept selections and command states.
#include "ListCommands.h"
#include "ListViewOperation.h"
#include "RecordingPrompts.h"
#include "IniFile.h"

#include <QDir>
#include <QFile>
#include "TestUtil.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {


// Collects each column's item number in display order, so one vector comparison checks which
// columns were built and in what order.
std::vector<int> itemsOf(const ListColumns &c)
{
    std::vector<int> out;
    for (const ListColumn &col : c.columns)
        out.push_back(col.item);
    return out;
}

// Writes the text as ItemListSet.ini in the folder. A failed save fails the test, but from inside
// this helper gtest only returns from the helper, so the caller keeps running.
void writeIni(const QString &dir, const QString &text)
{
    IniFile ini = IniFile::fromText(text, QDir(dir).filePath(u"ItemListSet.ini"_s));
    ASSERT_TRUE(ini.save());
}

// Each test gets a fresh temporary folder, deleted with the fixture, so settings written by one
// test never reach another; names keeps its default texts.
class ListFolder : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString dir() const { return tmp.path(); }
    ItemNames names;
};

} // namespace

TEST_F(ListFolder, ColumnsFollowSettingsWithFixedColumnsAndWidths)
{
    // Defaults: title, first author, publisher behind the hidden "NO".
    ListColumns base = BuildListColumns(ListKind::Base, dir(), names);
    EXPECT_EQ(itemsOf(base), (std::vector<int>{0, 2, 6, 13}));
    EXPECT_EQ(base.columns[0].caption, u"NO"_s);
    // Width 0 keeps the NO column out of sight while it still holds the line's key.
    EXPECT_EQ(base.columns[0].width, 0);
    EXPECT_EQ(base.columns[1].caption, u"タイトル"_s);

    // Title unticked in the file stays shown; 0 widths read as 80; the
    // volume count column is captioned with the count unit.
    writeIni(dir(), u"[sBase]\r\n1=0\r\n3=0\r\n9=0\r\n14=1\r\n[wBase]\r\n1=0\r\n14=55\r\n"
                    u"[sDetails]\r\n5=0\r\n1=0\r\n[wDownload]\r\n2=0\r\n"_s);
    // The ini keys are column keys, not item numbers: key 14 brings in item 20, keys 3 and 9 drop
    // the author and publisher, and key 1 cannot hide the title.
    base = BuildListColumns(ListKind::Base, dir(), names);
    EXPECT_EQ(itemsOf(base), (std::vector<int>{0, 2, 20}));
    // The title's stored width 0 is read as 80, while key 14's 55 is used as is.
    EXPECT_EQ(base.columns[1].width, 80);
    EXPECT_EQ(base.columns[2].width, 55);
    EXPECT_EQ(base.columns[2].caption, u"冊"_s);
    EXPECT_EQ(base.columns[2].key, 14);

    const ListColumns details = BuildListColumns(ListKind::Details, dir(), names);
    EXPECT_EQ(details.count(), 1 + 38); // item 1 hidden, item 5 kept
    EXPECT_EQ(details.columnOfItem(1), -1);
    EXPECT_GT(details.columnOfItem(5), 0);
    // Columns are found by item, not position, so this holds whatever is hidden before item 26.
    EXPECT_EQ(details.columns[size_t(details.columnOfItem(26))].caption, u"初版発行日"_s);

    // The download list takes its widths as stored.
    const ListColumns dl = BuildListColumns(ListKind::Download, dir(), names);
    EXPECT_EQ(itemsOf(dl), (std::vector<int>{0, 1, 2, 3, 5, 6, 7, 11, 13, 14}));
    // Unlike the base list, a stored 0 here stays 0, so item 2 gets a zero-width column.
    EXPECT_EQ(dl.columns[2].width, 0);
}

TEST_F(ListFolder, ColumnOrderIsKeptAndAnOrderThatNoLongerFitsFallsBack)
{
    // Saving and rebuilding with the same four columns must give back exactly the stored
    // permutation.
    ASSERT_TRUE(SaveColumnOrder(dir(), ListKind::Base, {0, 3, 1, 2}));
    EXPECT_EQ(BuildListColumns(ListKind::Base, dir(), names).order, (std::vector<int>{0, 3, 1, 2}));

    // A fifth column appears: key 4 defaults to 4, the rest is still a permutation.
    writeIni(dir(), IniFile(QDir(dir()).filePath(u"ItemListSet.ini"_s)).toText() + u"[sBase]\r\n14=1\r\n"_s);
    EXPECT_EQ(BuildListColumns(ListKind::Base, dir(), names).order, (std::vector<int>{0, 3, 1, 2, 4}));

    // Stored for more columns than there are now: a duplicate or an index out of range.
    const struct { const char *order; } broken[] = {{"0=0\r\n1=3\r\n2=3\r\n3=1\r\n"}, {"0=9\r\n1=1\r\n2=2\r\n3=3\r\n"},
                                                    {"0=x\r\n1=0\r\n"}};
    for (const auto &b : broken) {
        // The file is removed first so the [sBase] 14=1 added above is gone and the list is back
        // to four columns, whose fallback order is the identity {0, 1, 2, 3}.
        QFile::remove(QDir(dir()).filePath(u"ItemListSet.ini"_s));
        writeIni(dir(), u"[oBase]\r\n"_s + QString::fromUtf8(b.order));
        EXPECT_EQ(BuildListColumns(ListKind::Base, dir(), names).order, (std::vector<int>{0, 1, 2, 3})) << b.order;
    }
}

TEST_F(ListFolder, WidthsAreStoredByKeyAndHiddenColumnsKeepTheirs)
{
    // These stored widths belong to columns that are not shown, so saving must leave them alone.
    writeIni(dir(), u"[wBase]\r\n2=33\r\n[wDetails]\r\n39=44\r\n"_s);
    const ListColumns base = BuildListColumns(ListKind::Base, dir(), names); // NO, 2, 6, 13
    // The widths follow the columns NO, item 2, item 6, item 13. Traced through the asserts, the
    // array index is key minus one: item 2 lands at index 0, item 6 at 2, item 13 at 8, and NO's 0
    // is not stored.
    ASSERT_TRUE(SaveColumnWidths(dir(), base, {0, 150, 90, 70}));
    const ListSettings s = readListSettings(dir());
    EXPECT_EQ(s.wBase[0], 150);
    EXPECT_EQ(s.wBase[1], 33); // TitleKana is not shown
    EXPECT_EQ(s.wBase[2], 90);
    EXPECT_EQ(s.wBase[8], 70);

    // Settings built in memory, with only item 5 ticked in the volume list, so the details list is
    // NO plus one column.
    ListSettings some;
    some.sDetails.fill(false);
    some.sDetails[4] = true;
    const ListColumns details = BuildListColumns(ListKind::Details, some, names); // NO, 5
    ASSERT_TRUE(SaveColumnWidths(dir(), details, {0, 61}));
    const ListSettings after = readListSettings(dir());
    // Item 5's width goes to index 4, and key 39's earlier 44 at index 38 survives the save.
    EXPECT_EQ(after.wDetails[4], 61);
    EXPECT_EQ(after.wDetails[38], 44);
}

TEST(ListTexts, CellsCarryPrefixesAndUnits)
{
    // The second argument of ListCellText is what the BRNO cell prints, shown by the "7" case
    // below.
    TBase row = makeRow({{KindCD, u"0193"_s}, {Price, u"500"_s}, {Tax1, u"10"_s}, {PurchasePrice, u""_s},
                         {Page, u"320"_s}, {FirstY, u"2003"_s}, {FirstM, u"05"_s}, {FirstD, u"**"_s},
                         {Title, u"本"_s}, {Volume, u"3"_s}});
    row.Count = 2;
    ItemNames names;
    // Sub name 1 of BaseSub becomes the prefix of the kind code, hence "Ｃ0193".
    names.setText(ItemNames::BaseSub, 1, u"Ｃ"_s);
    const ListTextUnits u = ListTextUnits::from(names);
    const struct { int item; QString text; } cases[] = {
        {BRNO, u"7"_s},       {KindCD, u"Ｃ0193"_s}, {Price, u"500円"_s},  {Tax1, u"10％"_s},
        {PurchasePrice, {}},  {Tax2, {}},            {Page, u"320P"_s},     {FirstY, u"2003/05/**"_s},
        {EditionY, {}},       {Count, u"3冊"_s},     {Title, u"本"_s},      {Volume, u"3"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ListCellText(row, 7, c.item, u), c.text) << c.item;
    // An empty kind code gives an empty cell, not a lone prefix.
    EXPECT_EQ(ListCellText(TBase(), 0, KindCD, u), QString());

    const Rows rows{row};
    ListColumns cols;
    // Each column lists item, key, caption and width, and FillListRow reads the row through the
    // list's row index at the given line.
    cols.columns = {{0, 0, u"NO"_s, 0}, {Title, 1, {}, 80}, {Count, 14, {}, 80}};
    EXPECT_EQ(FillListRow(cols, rows, {0}, 0, u), (QStringList{u"0"_s, u"本"_s, u"3冊"_s}));
    // A line beyond a list that shrank draws nothing.
    EXPECT_TRUE(FillListRow(cols, rows, {0}, 1, u).isEmpty());
    // Here the list names row 5 while rows holds one, so nothing is drawn.
    EXPECT_TRUE(FillListRow(cols, rows, {5}, 0, u).isEmpty());
}

TEST(ListTexts, ThumbnailCaptions)
{
    const ListTextUnits u;
    const TBase single = makeRow({{Title, u"本"_s}, {Volume, u"ONLY ONE"_s}, {SubTitle, u"副"_s}});
    const TBase third = makeRow({{Title, u"本"_s}, {Volume, u"3"_s}, {SubTitle, u"副"_s}});
    // A volume that is not a number adds nothing. A numeric one adds " 3巻", and the flag swaps the
    // title for the subtitle.
    EXPECT_EQ(ThumbnailCaption(ListKind::Details, single, u, false), u"本"_s);
    EXPECT_EQ(ThumbnailCaption(ListKind::Details, third, u, false), u"本 3巻"_s);
    EXPECT_EQ(ThumbnailCaption(ListKind::Details, third, u, true), u"副 3巻"_s);
    // The subtitle setting is the volume list's only.
    EXPECT_EQ(ThumbnailCaption(ListKind::Find, third, u, true), u"本 3巻"_s);
}

TEST(ListSorting, HeaderClickStateAlternatesPerColumn)
{
    // The state's magnitude is the item and its sign the direction. A repeated click flips the
    // sign, and a different column starts ascending, as the 2 → 13 → 2 steps show.
    int state = 0;
    const struct { int item; int state; const char *dir; } clicks[] = {
        {2, 2, "up"}, {2, -2, "down"}, {2, 2, "up"}, {13, 13, "up"}, {13, -13, "down"}, {2, 2, "up"}};
    for (const auto &c : clicks) {
        state = nextColumnSortState(state, c.item);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(columnSortDirection(state), QLatin1String(c.dir));
    }
}

TEST(ListSorting, InitialKeysSortPublisherDescendingThenTitle)
{
    Rows rows;
    const std::pair<const char *, const char *> data[] = {
        {"B", "講談社"}, {"A", "集英社"}, {"C", "講談社"}, {"A", "講談社"}, {"B", "集英社"}};
    for (auto [title, pub] : data)
        rows.push_back(makeRow({{Title, QString::fromUtf8(title)}, {Publication, QString::fromUtf8(pub)}}));
    RowList list{0, 1, 2, 3, 4};
    SortKeys keys;
    // Keys are item numbers as text, and -1 ends the key list: publisher (13) descending first,
    // then title (2) ascending.
    keys.items = {u"13"_s, u"2"_s, u"-1"_s, u"-1"_s, u"-1"_s};
    keys.directions = {u"down"_s, u"up"_s, u"up"_s, u"up"_s, u"up"_s};
    ApplyInitialSort(rows, list, keys);
    QStringList got;
    for (int r : list)
        got << rows[size_t(r)].itemString(Publication) + rows[size_t(r)].itemString(Title);
    EXPECT_EQ(got, (QStringList{u"集英社A"_s, u"集英社B"_s, u"講談社A"_s, u"講談社B"_s, u"講談社C"_s}));

    // Keys that are no item numbers leave the order alone.
    RowList same{4, 2, 0};
    SortKeys none;
    // None of these names a usable item, so ApplyInitialSort must leave the list order untouched.
    none.items = {u"-1"_s, u"abc"_s, u"99"_s, u""_s, u"0"_s};
    none.directions.fill(u"up"_s);
    ApplyInitialSort(rows, same, none);
    EXPECT_EQ(same, (RowList{4, 2, 0}));
}

TEST(ListStatus, TitleTotalsCountOnlyPurchasedRowsUnlessAskedTo)
{
    Rows rows{makeRow({{Title, u"甲"_s}, {Price, u"1000"_s}, {Tax1, u"0"_s}, {Purachase, u"購入"_s}}),
              makeRow({{Title, u"甲"_s}, {Price, u"2000"_s}, {Tax1, u"0"_s}, {Purachase, u"未購入"_s}}),
              makeRow({{Title, u"乙"_s}, {Price, u"300"_s}, {Tax1, u"0"_s}, {Purachase, u"購入"_s}})};
    ItemNames names;
    AmountSettings off;
    // All three rows are counted, but with purchase off only rows marked 購入 add their price: 1000
    // + 300 = 1,300円. The bracket holds 乙, the title of row 2.
    EXPECT_EQ(titleTotalsText(rows, {0, 1, 2}, names, off), u"　【乙】　3冊　1,300円"_s);
    AmountSettings on;
    on.purchase = true;
    // With purchase on, every price counts: 1000 + 2000 + 300 = 3,300円.
    EXPECT_EQ(titleTotalsText(rows, {0, 1, 2}, names, on), u"　【乙】　3冊　3,300円"_s);
    EXPECT_EQ(titleTotalsText(rows, {}, names, off), QString());
    EXPECT_EQ(groupCountText(12), u"グループ件数 ： 12件"_s);
}

TEST(ListSelections, NoTextsFindTheirLinesAfterReordering)
{
    const RowList list{5, 9, 2, 7};
    EXPECT_EQ(noTextsOfLines(list, {1, 3, 8}), (QStringList{u"9"_s, u"7"_s}));
    EXPECT_EQ(noTextsOfLines(list, {0, 1, 2}, 2), (QStringList{u"5"_s, u"9"_s}));
    const RowList rebuilt{7, 2, 9, 11};
    EXPECT_EQ(linesOfNoTexts(rebuilt, {u"9"_s, u"7"_s, u"5"_s, u"x"_s}), (std::vector<int>{0, 2}));
}

TEST(ListCommandStates, DisableKeepsExportAndPrintThatStillApply)
{
    // Collects the names switched on and sorts them, so the comparisons do not depend on QHash's
    // iteration order.
    auto enabled = [](const QHash<QString, bool> &s) {
        QStringList on;
        for (auto it = s.cbegin(); it != s.cend(); ++it)
            if (*it) on << it.key();
        on.sort();
        return on;
    };
    EXPECT_TRUE(enabled(DisableListCommands({})).isEmpty());
    EXPECT_EQ(enabled(DisableListCommands({true, false, true})),
              (QStringList{u"TBtnKategorieExport"_s, u"mnuMainExport"_s}));
    EXPECT_EQ(enabled(DisableListCommands({false, true, true})),
              (QStringList{u"TBtnExport"_s, u"TBtnPrint"_s, u"mnuMainExport"_s, u"mnuMainPrint"_s}));
    // Thumbnails of the search list cannot be printed.
    EXPECT_EQ(enabled(DisableListCommands({false, true, false})),
              (QStringList{u"TBtnExport"_s, u"mnuMainExport"_s}));

    QHash<QString, bool> s = DisableListCommands({});
    // Enabling the volume list turns on its own commands but not the base list's, and export stays
    // off after the empty disable.
    EnableListCommands(s, ListKind::Details);
    const QStringList on = enabled(s);
    EXPECT_TRUE(on.contains(u"mnuMainDelete"_s));
    EXPECT_TRUE(on.contains(u"TBtnDetailsRevision"_s));
    EXPECT_TRUE(on.contains(u"PmnuDetailsLink"_s));
    EXPECT_FALSE(on.contains(u"TBtnBaseRevision"_s));
    EXPECT_FALSE(on.contains(u"mnuMainExport"_s));
}

TEST(ListDisplayModes, StoredValuesMapToModes)
{
    // A stored 3 means user thumbnails only in the volume list. The search list, and an unknown
    // value like 7, fall back to the report view, which is stored as 4.
    EXPECT_EQ(displayModeFromSetting(ListKind::Details, 3), ListDisplayMode::UserThumbnails);
    EXPECT_EQ(displayModeFromSetting(ListKind::Find, 3), ListDisplayMode::Report);
    EXPECT_EQ(displayModeFromSetting(ListKind::Details, 7), ListDisplayMode::Report);
    EXPECT_EQ(settingFromDisplayMode(ListDisplayMode::Report), 4);
    EXPECT_EQ(thumbnailSize(ListDisplayMode::LargeThumbnails), QSize(140, 200));
    EXPECT_EQ(thumbnailSize(ListDisplayMode::SmallThumbnails), QSize(65, 95));
}

TEST(ListHelp, MissingHelpFileIsToldAndAPresentOneOpens)
{
    QTemporaryDir program;
    test::RecordingPrompts prompts;
    QList<QUrl> opened;
    auto open = [&](const QUrl &u) { opened << u; return true; };
    // With no readme/index.html, a warning is shown, false is returned and nothing is opened.
    EXPECT_FALSE(openHelpFile(program.path(), prompts, open));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, u"warning"_s);
    EXPECT_TRUE(prompts.shown[0].text.startsWith(u"ヘルプファイルが見つかりません。"_s));
    EXPECT_TRUE(opened.isEmpty());

    // Creating the folder and an empty index.html is enough for openHelpFile to find it and pass
    // its file URL to the opener once.
    QDir(program.path()).mkpath(u"readme"_s);
    QFile chm(QDir(program.path()).filePath(u"readme/index.html"_s));
    ASSERT_TRUE(chm.open(QIODevice::WriteOnly));
    chm.close();
    EXPECT_TRUE(openHelpFile(program.path(), prompts, open));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toLocalFile(), chm.fileName());
}

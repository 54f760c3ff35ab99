// The printed search list: cells fitted by Shift-JIS width, the header, the
// line cap and the layout of rows on pages.
#include "PrintText.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

using namespace korvel;

TEST(PrintText, CellsAreFittedWithoutSplittingACharacter)
{
    struct Case { const char *text; int width; const char *want; };
    const Case cases[] = {
        {"abcdefghij", 8, "abcdef…"},        // ten letters: the first six and the ellipsis
        {"abcde漢字です", 8, "abcde… "},      // byte 6 would start a kanji: cut after 5
        {"abc漢defg", 8, "abc漢d…"},          // the kanji ends at byte 5: nothing is split
        {"abc", 8, "abc     "},
        {"abcdefgh", 8, "abcdefgh"},
        {"吾輩は猫である", 8, "吾輩は…"},
        {"吾輩は猫である", 9, "吾輩は… "},
        {"ｶﾀｶﾅﾃﾞｽﾖ", 6, "ｶﾀｶﾅ…"},            // half-width katakana take one cell
        {"𠮷野家の牛丼", 6, "𠮷野…"},           // a surrogate pair is one wide character
        {"①②③④", 6, "①②…"},
        {"abcdef", 2, "ab"},                  // too narrow for the ellipsis: what fits
        {"漢字", 1, " "},
        {"abc", 0, ""},
    };
    for (const Case &c : cases) {
        const QString got = FitPrintCell(QString::fromUtf8(c.text), c.width);
        EXPECT_EQ(got, QString::fromUtf8(c.want)) << c.text << " / " << c.width;
        if (c.width > 0) {
            EXPECT_EQ(printTextCells(got), c.width) << c.text;
        }
    }
}

TEST(PrintText, HeaderKeepsLongCaptionsAndDashesSpanTheColumns)
{
    const std::vector<PrintColumn> columns{{u"タイトル"_qs, 12}, {u"出版社名の長い見出し"_qs, 6}, {u"巻"_qs, 4}};
    const PrintText p = BuildPrintText(columns, 2, [](int line) {
        return line == 0 ? QStringList{u"こころ"_qs, u"岩波書店"_qs, u"1"_qs}
                         : QStringList{u"The Tale of Genji"_qs, u"ABC"_qs};
    });
    ASSERT_EQ(p.lines.size(), 4);
    EXPECT_EQ(p.lines[0], u"タイトル    出版社名の長い見出し巻  "_qs);
    EXPECT_EQ(p.lines[1], QString(22, u'-'));
    EXPECT_EQ(p.lines[2], u"こころ      岩波…1   "_qs);
    EXPECT_EQ(p.lines[3], u"The Tale o…ABC       "_qs); // a missing cell is blank
    EXPECT_GT(printTextCells(p.lines[0]), printTextCells(p.lines[1]));
    EXPECT_EQ(p.leftOut, 0);
}

TEST(PrintText, ListColumnsInCreatedOrderWithoutTheNumber)
{
    ListColumns columns;
    columns.kind = ListKind::Find;
    columns.columns = {{0, 0, u"NO"_qs, 0}, {2, 1, u"タイトル"_qs, 120}, {5, 2, u"巻"_qs, 40}, {13, 3, u"出版社"_qs, 65}};
    columns.order = {0, 3, 1, 2}; // dragged by the user: not printed in this order
    Rows rows(2);
    rows[0].setItem(Title, u"坊っちゃん"_qs);
    rows[0].setItem(Volume, u"1"_qs);
    rows[0].setItem(Publication, u"新潮社"_qs);
    rows[1].BRNO = 1;
    rows[1].setItem(Title, u"草枕"_qs);
    const PrintText p = BuildListPrintText(columns, {-1, 54, -1, 65}, rows, RowList{1, 0}, ListTextUnits()); // title 9 characters wide
    ASSERT_EQ(p.lines.size(), 4);
    EXPECT_EQ(p.lines[0], u"タイトル 巻    出版社    "_qs);
    EXPECT_EQ(p.lines[1], QString(25, u'-'));
    EXPECT_EQ(p.lines[2], u"草枕                     "_qs);
    EXPECT_EQ(p.lines[3], u"坊っち… 1     新潮社    "_qs);
}

TEST(PrintText, AtMost65535LinesWithTheRestCounted)
{
    int asked = 0;
    const PrintText p = BuildPrintText({{u"A"_qs, 6}}, 70000, [&](int line) {
        ++asked;
        return QStringList{QString::number(line)};
    });
    EXPECT_EQ(p.lines.size(), kPrintMaxLines);
    EXPECT_EQ(p.lines.last(), u"65532 "_qs);
    EXPECT_EQ(p.leftOut, 70000 - (kPrintMaxLines - 2));
    EXPECT_EQ(asked, kPrintMaxLines - 2);
}

TEST(PrintLayout, RowsBreakIntoPagesBeforeTheBottomLine)
{
    QStringList lines;
    for (int i = 0; i < 20; ++i) lines << QString(10, u'x');
    // Rows of 12 + 1 pixels on a page 100 high: a row starting at 88 or
    // lower would reach the edge, so seven rows fit (0, 13, …, 78).
    const PrintLayout l = LayoutPrintPages(lines, 6.0, 12, 400, 100);
    ASSERT_EQ(l.pages.size(), 3u);
    EXPECT_EQ(l.pages[0].size(), 7u);
    EXPECT_EQ(l.pages[1].size(), 7u);
    EXPECT_EQ(l.pages[2].size(), 6u);
    EXPECT_EQ(l.pages[0].back().y, 78);
    EXPECT_EQ(l.pages[1].front().y, 0);
    EXPECT_EQ(l.rowsPerLine, 1);
}

TEST(PrintLayout, WideLinesAreCutIntoRowsThatMayFallOnTheNextPage)
{
    // 30 cells of 10 pixels on a page 201 wide: 20 cells a row, two rows a line.
    const QStringList lines{QString(30, u'H'), QString(30, u'-'), u"0123456789012345678あいうえお"_qs,
                            u"abcdefghijklmnopqrstuvwxyz0123"_qs};
    const PrintLayout l = LayoutPrintPages(lines, 10.0, 9, 201, 45); // four rows a page
    EXPECT_EQ(l.cellsPerRow, 20);
    EXPECT_EQ(l.rowsPerLine, 2);
    ASSERT_EQ(l.pages.size(), 2u);
    ASSERT_EQ(l.pages[0].size(), 4u);
    // The wide character that would cross cell 20 begins the second row.
    EXPECT_EQ(l.pages[1][0].text, u"0123456789012345678"_qs);
    EXPECT_EQ(l.pages[1][1].text, u"あいうえお"_qs);
    EXPECT_EQ(l.pages[1][1].y, 10);
    EXPECT_EQ(l.pages[1][2].text, u"abcdefghijklmnopqrst"_qs);
    EXPECT_EQ(l.pages[1][3].text, u"uvwxyz0123"_qs);
    // A header longer than the dashes decides the rows, so nothing of it is lost.
    const PrintLayout h = LayoutPrintPages({QString(45, u'H'), QString(30, u'-')}, 10.0, 9, 201, 500);
    EXPECT_EQ(h.rowsPerLine, 3);
    EXPECT_EQ(h.pages[0][2].text, QString(5, u'H'));
    EXPECT_EQ(h.pages[0][5].text, QString());
}

TEST(PrintLayout, NoLineIsWiderThanTheImage)
{
    const QStringList lines{u"見出し"_qs + QString(200, u'x'), QString(206, u'-'), QString(103, u'漢')};
    const double cell = 6.6;
    const int width = 700;
    const PrintLayout l = LayoutPrintPages(lines, cell, 12, width, 500);
    for (const PrintPage &page : l.pages)
        for (const PrintRow &row : page) EXPECT_LE(1 + printTextCells(row.text) * cell, width) << row.text.toStdString();
}

// The printed search list: cells fitted by Shift-JIS width, the header, the
// line cap and the layout of rows on pages.
#include "IniFile.h"
#include "PrintText.h"
#include "TestUtil.h"

#include <QTemporaryDir>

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

TEST(PrintText, ColumnGapSeparatesTheColumnsOfEveryLine)
{
    const std::vector<PrintColumn> columns{{u"タイトル"_qs, 8}, {u""_qs, 0}, {u"巻"_qs, 4}, {u"出版社名の見出し"_qs, 6}};
    const PrintText base = BuildPrintText(columns, 2, [](int line) {
        return line == 0 ? QStringList{u"吾輩は猫である"_qs, u"x"_qs, u"12"_qs, u"新潮社文庫"_qs}
                         : QStringList{u"ab"_qs, u""_qs, u"上"_qs, u"岩波書店です"_qs};
    });
    ASSERT_EQ(base.lines, (QStringList{u"タイトル巻  出版社名の見出し"_qs, QString(18, u'-'), u"吾輩は…12  新潮…"_qs,
                                       u"ab      上  岩波…"_qs}));
    const auto sp = [](int n) { return QString(n, u' '); };
    struct Case { int gap; QStringList lines; };
    const Case cases[] = {
        {0, base.lines},
        // An empty column keeps its place: two gaps meet where it stands.
        {1, {u"タイトル"_qs + sp(2) + u"巻"_qs + sp(3) + u"出版社名の見出し"_qs, QString(21, u'-'),
             u"吾輩は…"_qs + sp(2) + u"12"_qs + sp(3) + u"新潮…"_qs, u"ab"_qs + sp(8) + u"上"_qs + sp(3) + u"岩波…"_qs}},
        {2, {u"タイトル"_qs + sp(4) + u"巻"_qs + sp(4) + u"出版社名の見出し"_qs, QString(24, u'-'),
             u"吾輩は…"_qs + sp(4) + u"12"_qs + sp(4) + u"新潮…"_qs, u"ab"_qs + sp(10) + u"上"_qs + sp(4) + u"岩波…"_qs}},
    };
    for (const Case &c : cases) {
        const PrintText gapped = withColumnGap(base, c.gap);
        EXPECT_EQ(gapped.lines, c.lines) << c.gap;
        EXPECT_EQ(gapped.columnGap, c.gap);
        // From any gap to any other, as from none.
        for (const Case &from : cases) EXPECT_EQ(withColumnGap(withColumnGap(base, from.gap), c.gap).lines, c.lines);
    }
}

TEST(PrintLayout, LinesKeptTogetherStartTheNextPage)
{
    // 30 cells of 10 pixels on a page 201 wide: two rows a line; rows of
    // 9 + 1 pixels on a page 55 high: five rows a page (0, 10, …, 40).
    QStringList lines{QString(30, u'H'), QString(30, u'-')};
    for (int i = 0; i < 6; ++i) lines << QString(30, QChar(u'a' + i));
    const PrintLayout loose = LayoutPrintPages(lines, 10.0, 9, 201, 55);
    ASSERT_EQ(loose.pages.size(), 4u); // 16 rows
    EXPECT_EQ(loose.pages[0].back().line, 2);
    EXPECT_EQ(loose.pages[1].front().line, 2); // line 2 falls on two pages
    EXPECT_EQ(printPageOfLine(loose, 2), 1);

    const PrintLayout kept = LayoutPrintPages(lines, 10.0, 9, 201, 55, true);
    ASSERT_EQ(kept.pages.size(), 4u);
    for (const PrintPage &page : kept.pages) {
        EXPECT_EQ(page.size() % 2, 0u);
        EXPECT_EQ(page.front().y, 0);
        for (size_t r = 0; r + 1 < page.size(); r += 2) EXPECT_EQ(page[r].line, page[r + 1].line);
    }
    EXPECT_EQ(printPageOfLine(kept, 2), 2);
    EXPECT_EQ(printPageOfLine(kept, 7), 4);
    EXPECT_EQ(printPageOfLine(kept, 8), 0);

    // A line taller than a page flows on as before.
    const PrintLayout tall = LayoutPrintPages({QString(70, u'H'), QString(70, u'-'), QString(70, u'x')}, 10.0, 9,
                                              201, 25, true); // four rows a line, two a page
    ASSERT_EQ(tall.pages.size(), 6u);
    for (const PrintPage &page : tall.pages) EXPECT_EQ(page.size(), 2u);
}

TEST(PrintSettings, StoredInTheProgramSettings)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(u"Setting.ini"_qs);
    const PrintSettings none = readPrintSettings(ini);
    EXPECT_EQ(none.fontName, QString());
    EXPECT_EQ(none.fontSize, 9);
    EXPECT_EQ(none.paper, QString());
    EXPECT_EQ(none.columnGap, 0);
    EXPECT_FALSE(none.keepLinesTogether);

    PrintSettings s;
    s.fontName = u"ＭＳ ゴシック"_qs;
    s.fontSize = 12;
    s.paper = u"B4"_qs;
    s.columnGap = 2;
    s.keepLinesTogether = true;
    ASSERT_TRUE(writePrintSettings(ini, s));
    const PrintSettings back = readPrintSettings(ini);
    EXPECT_EQ(back.fontName, s.fontName);
    EXPECT_EQ(back.fontSize, 12);
    EXPECT_EQ(back.paper, u"B4"_qs);
    EXPECT_EQ(back.columnGap, 2);
    EXPECT_TRUE(back.keepLinesTogether);
    const QString text = IniFile(ini).toText();
    EXPECT_TRUE(text.contains(u"[Print Setting]"_qs)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"ColumnSpace=2"_qs));
    EXPECT_TRUE(text.contains(u"KeepTogether=1"_qs));

    // Values a hand could have written fall back or into range.
    IniFile f(ini);
    f.writeString(u"Print Setting"_qs, u"FontSize"_qs, u"大"_qs);
    f.writeInteger(u"Print Setting"_qs, u"ColumnSpace"_qs, 99);
    ASSERT_TRUE(f.save());
    EXPECT_EQ(readPrintSettings(ini).fontSize, 9);
    EXPECT_EQ(readPrintSettings(ini).columnGap, kPrintMaxColumnGap);
}

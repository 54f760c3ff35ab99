#pragma once
// The printed search list as plain text for a fixed-pitch font, and its
// layout into page rows, without a printer or a window: widths count in
// half-width cells, which are the Shift-JIS bytes of the text (a full-width
// character takes two).
#include "ListViewOperation.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace korvel {

// The print text holds at most this many lines, header and dashes included.
inline constexpr int kPrintMaxLines = 65535;

// Cells of one character (a surrogate pair is one character): one for
// ASCII and half-width katakana, two for the rest.
int printCharCells(char32_t c);
int printTextCells(QStringView text);
// A column's width in characters: its width in pixels / 6.
inline int printColumnChars(int widthPixels) { return widthPixels > 0 ? widthPixels / 6 : 0; }

// A cell fitted to `width` cells: padded with spaces; a longer text keeps
// the whole characters that fit in width − 2 cells, then "…" and a space
// where a full-width character would have been split. Columns narrower than
// 3 cells keep what fits without the ellipsis.
QString FitPrintCell(QStringView text, int width);
// A header caption padded to `width`; a longer caption stays whole.
QString PrintHeaderCell(const QString &caption, int width);

struct PrintColumn {
    QString caption;
    int width = 0; // in characters
};

struct PrintText {
    QStringList lines;     // header, dashes, one line per list line
    int listLines = 0;     // lines of the list
    int leftOut = 0;       // list lines beyond the line cap
    std::vector<PrintColumn> columns;
    int columnGap = 0;     // spaces between neighbouring columns
};

// `cells(line)` gives the cell texts of a list line, one per column. The
// columns touch, as their widths lay them out.
PrintText BuildPrintText(const std::vector<PrintColumn> &columns, int listLines,
                         const std::function<QStringList(int)> &cells);
// The same text with `gap` spaces between neighbouring columns in every
// line; the dashes span the gaps.
PrintText withColumnGap(const PrintText &text, int gap);

// The printed columns of a list view: the shown columns in the order of
// their creation (never the dragged order), without the hidden "NO"
// column. `pixelWidths` (by column index) are the view's present widths;
// where missing the stored widths count.
std::vector<PrintColumn> printColumns(const ListColumns &columns, const std::vector<int> &pixelWidths = {});
PrintText BuildListPrintText(const ListColumns &columns, const std::vector<int> &pixelWidths, const Rows &rows,
                             const RowList &list, const ListTextUnits &units);

// The print settings, [Print Setting] of the program's Setting.ini: what
// the print preview was last set to, and what korvelctl prints with.
struct PrintSettings {
    QString fontName;               // FontName; empty: the preview's default font
    int fontSize = 9;               // FontSize, points
    QString paper;                  // Paper: a page size key ("A4", "B5" = JIS B5); empty: the printer's (A4 for korvelctl)
    int columnGap = 0;              // ColumnSpace: spaces between columns
    bool keepLinesTogether = false; // KeepTogether: a list line's rows on one page
};
inline constexpr int kPrintMaxColumnGap = 8;
PrintSettings readPrintSettings(const QString &programIni);
bool writePrintSettings(const QString &programIni, const PrintSettings &s);

// One printed row of a page.
struct PrintRow {
    QString text;
    int y = 0;     // top of the row in pixels
    int line = 0;  // the line of the print text it comes from
};
using PrintPage = std::vector<PrintRow>;

struct PrintLayout {
    std::vector<PrintPage> pages;
    int cellsPerRow = 0;  // k
    int rowsPerLine = 1;  // n: every line takes at least this many rows
};

// Splits a line into rows of at most `cellsPerRow` cells without splitting
// a character; at least `rows` rows (empty ones at the end).
QStringList splitPrintLine(const QString &line, int cellsPerRow, int rows);

// Lays the lines out on pages of `pageWidth` × `pageHeight` pixels: a row is
// `lineHeight` + 1 pixels high, a cell `cellWidth` pixels wide and rows are
// drawn from x = 1. Lines wider than the page are cut into as many rows as
// the widest of the header and the dashes needs, so the columns of every
// line fall into the same rows. A row starts a new page when fewer than
// `lineHeight` pixels are left. With `keepLinesTogether` a line whose rows
// do not all fit on the rest of a page starts the next one (unless it
// could not fit on any page).
PrintLayout LayoutPrintPages(const QStringList &lines, double cellWidth, int lineHeight, int pageWidth,
                             int pageHeight, bool keepLinesTogether = false);
// The page (from 1) that holds the first row of `line`; 0 when none does.
int printPageOfLine(const PrintLayout &layout, int line);

} // namespace korvel

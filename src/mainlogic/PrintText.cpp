/*
 * Turns a list into fixed-pitch print text and lays that text out on pages, counting widths in
 * cells rather than characters. printCharCells asks cp932CodeOf whether a character takes one
 * byte, and every width here builds on that. BuildPrintText makes the header, the dashes and one
 * padded line per list line, with the columns touching. withColumnGap rebuilds those lines with
 * spaces between the columns, which works only because each cell is exactly its column's width.
 * LayoutPrintPages then cuts the final lines into rows and places them on pages; printPageOfLine
 * searches the result.
 */
#include "PrintText.h"
#include "Cp932.h"
#include "IniFile.h"

#include <cmath>

namespace korvel {

namespace {

const QString kEllipsis = QStringLiteral("…");

// Walks the characters of a text (surrogate pairs together).
template <typename F> void forEachChar(QStringView text, F &&f)
{
    for (qsizetype i = 0; i < text.size();) {
        // A high surrogate directly followed by a low one is one character of two code units; a
        // lone surrogate is walked as one unit with its own code.
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const char32_t c = n == 2 ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        // Returning false from the callback ends the walk early; FitPrintCell does so once its
        // room is full.
        if (!f(text.mid(i, n), c)) return;
        i += n;
    }
}

} // namespace

int printCharCells(char32_t c)
{
    if (c < 0x80) return 1;
    if (c >= 0xFF61 && c <= 0xFF9F) return 1; // half-width katakana
    if (c <= 0xFFFF) {
        // One byte in code page 932 (for instance a backslash-like sign)
        // is one cell; everything else, mappable or not, is full width.
        const int code = cp932CodeOf(char16_t(c));
        // A code outside 0..0xFF, a negative one included, falls through to two cells.
        if (code >= 0 && code < 0x100) return 1;
    }
    return 2;
}

int printTextCells(QStringView text)
{
    int cells = 0;
    forEachChar(text, [&](QStringView, char32_t c) {
        cells += printCharCells(c);
        return true;
    });
    return cells;
}

QString FitPrintCell(QStringView text, int width)
{
    if (width <= 0) return {};
    const int cells = printTextCells(text);
    // Example: "ab" in width 5 is "ab" followed by three spaces.
    if (cells <= width) return text.toString() + QString(width - cells, QLatin1Char(' '));
    // Whole characters up to width − 2 cells (all of width when too narrow
    // for the ellipsis), then the ellipsis; spaces fill what a wide
    // character left over.
    const bool ellipsis = width >= 3;
    // Example: width 6 and "aあいう" (7 cells) give room 4. "a" and "あ" use 3 cells, "い" would reach
    // 5 and stops the walk, and the ellipsis brings it to 5, so one space pads the cell to 6.
    const int room = ellipsis ? width - 2 : width;
    QString out;
    int used = 0;
    forEachChar(text, [&](QStringView ch, char32_t c) {
        const int w = printCharCells(c);
        if (used + w > room) return false;
        out += ch;
        used += w;
        return true;
    });
    if (ellipsis) {
        out += kEllipsis;
        used += 2;
    }
    // used never exceeds room, and room + 2 is width when the ellipsis is added, so the padding
    // count is never negative.
    return out + QString(width - used, QLatin1Char(' '));
}

QString PrintHeaderCell(const QString &caption, int width)
{
    const int cells = printTextCells(caption);
    // A caption wider than its column pushes the following headers right, while the dashes still
    // count only the column widths.
    return cells >= width ? caption : caption + QString(width - cells, QLatin1Char(' '));
}

namespace {

// Header and dashes of the columns with `gap` spaces between them.
QStringList printHeadLines(const std::vector<PrintColumn> &columns, int gap)
{
    QString header;
    int total = 0;
    for (size_t k = 0; k < columns.size(); ++k) {
        if (k > 0) {
            header += QString(gap, QLatin1Char(' '));
            total += gap;
        }
        header += PrintHeaderCell(columns[k].caption, columns[k].width);
        total += columns[k].width;
    }
    // The dashes span the sum of the widths plus every gap between columns.
    return {header, QString(total, QLatin1Char('-'))};
}

} // namespace

PrintText BuildPrintText(const std::vector<PrintColumn> &columns, int listLines,
                         const std::function<QStringList(int)> &cells)
{
    PrintText p;
    p.columns = columns;
    int total = 0;
    for (const PrintColumn &c : columns) total += c.width;
    // The header is built with no gaps; withColumnGap adds them later.
    p.lines = printHeadLines(columns, 0);
    p.listLines = listLines;
    // The header and dashes count against kPrintMaxLines. Example: 70000 list lines keep 65533,
    // and leftOut is 4467.
    const int room = kPrintMaxLines - 2;
    const int taken = qMin(listLines, room);
    p.leftOut = listLines - taken;
    p.lines.reserve(taken + 2);
    for (int line = 0; line < taken; ++line) {
        const QStringList texts = cells(line);
        QString out;
        out.reserve(total);
        // Missing texts become empty cells padded to the column width, so every list line is
        // exactly the sum of the widths in cells.
        for (size_t k = 0; k < columns.size(); ++k)
            out += FitPrintCell(qsizetype(k) < texts.size() ? QStringView(texts[qsizetype(k)]) : QStringView(),
                                columns[k].width);
        p.lines << out;
    }
    return p;
}

PrintText withColumnGap(const PrintText &text, int gap)
{
    gap = qMax(0, gap);
    if (gap == text.columnGap) return text;
    PrintText out = text;
    out.columnGap = gap;
    // With no header and dashes there is nothing to rebuild.
    if (text.lines.size() < 2) return out;
    const QStringList head = printHeadLines(text.columns, gap);
    out.lines[0] = head[0];
    out.lines[1] = head[1];
    // Every cell of a list line is exactly its column's width and the old
    // gaps are exactly `text.columnGap` spaces, so the columns are found
    // again by counting cells.
    const QString spaces(gap, QLatin1Char(' '));
    for (qsizetype i = 2; i < out.lines.size(); ++i) {
        QString line;
        line.reserve(text.lines[i].size() + qsizetype(text.columns.size()) * gap);
        size_t column = 0;
        int used = 0;
        int oldGap = 0; // spaces of the old gap still to drop
        // The old line is walked once. When the current column is full and a later column exists,
        // the new gap is written and the old gap's spaces are dropped; the last column takes
        // whatever remains. Example: widths 3 and 2, old gap 1, new gap 2: "abc de" becomes "abc
        // de".
        forEachChar(QStringView(text.lines[i]), [&](QStringView ch, char32_t c) {
            for (;;) {
                if (oldGap > 0) {
                    --oldGap;
                    return true;
                }
                // A full column: the new gap, then the next one (an empty
                // column is full at once).
                if (column + 1 >= text.columns.size() || used < text.columns[column].width) break;
                line += spaces;
                used = 0;
                ++column;
                oldGap = text.columnGap;
            }
            line += ch;
            used += printCharCells(c);
            return true;
        });
        out.lines[i] = line;
    }
    return out;
}

std::vector<PrintColumn> printColumns(const ListColumns &columns, const std::vector<int> &pixelWidths)
{
    std::vector<PrintColumn> out;
    // The loop starts at 1 because column 0 is the "NO" column.
    for (int i = 1; i < columns.count(); ++i) { // column 0 is "NO"
        const ListColumn &c = columns.columns[size_t(i)];
        // A missing or negative view width falls back to the stored width. Example: 100 pixels
        // give 16 characters.
        const int px = size_t(i) < pixelWidths.size() && pixelWidths[size_t(i)] >= 0 ? pixelWidths[size_t(i)] : c.width;
        out.push_back({c.caption, printColumnChars(px)});
    }
    return out;
}

PrintText BuildListPrintText(const ListColumns &columns, const std::vector<int> &pixelWidths, const Rows &rows,
                             const RowList &list, const ListTextUnits &units)
{
    return BuildPrintText(printColumns(columns, pixelWidths), int(list.size()), [&](int line) {
        QStringList cells = FillListRow(columns, rows, list, line, units);
        // The first cell is dropped so the cells line up with printColumns, which skips column 0.
        if (!cells.isEmpty()) cells.removeFirst(); // "NO"
        return cells;
    });
}

namespace {
const QString kPrintSection = QStringLiteral("Print Setting");
}

PrintSettings readPrintSettings(const QString &programIni)
{
    const IniFile ini(programIni);
    PrintSettings s;
    s.fontName = ini.readString(kPrintSection, QStringLiteral("FontName")).trimmed();
    const int size = ini.readInteger(kPrintSection, QStringLiteral("FontSize"), s.fontSize);
    // A size outside 1..400 keeps the default of 9 points.
    if (size > 0 && size <= 400) s.fontSize = size;
    s.paper = ini.readString(kPrintSection, QStringLiteral("Paper")).trimmed();
    // The gap is clamped to 0..kPrintMaxColumnGap.
    s.columnGap = qBound(0, ini.readInteger(kPrintSection, QStringLiteral("ColumnSpace"), 0), kPrintMaxColumnGap);
    s.keepLinesTogether = ini.readBool(kPrintSection, QStringLiteral("KeepTogether"), false);
    return s;
}

bool writePrintSettings(const QString &programIni, const PrintSettings &s)
{
    IniFile ini(programIni);
    ini.writeString(kPrintSection, QStringLiteral("FontName"), s.fontName);
    ini.writeInteger(kPrintSection, QStringLiteral("FontSize"), s.fontSize);
    ini.writeString(kPrintSection, QStringLiteral("Paper"), s.paper);
    ini.writeInteger(kPrintSection, QStringLiteral("ColumnSpace"), s.columnGap);
    ini.writeBool(kPrintSection, QStringLiteral("KeepTogether"), s.keepLinesTogether);
    return ini.save();
}

QStringList splitPrintLine(const QString &line, int cellsPerRow, int rows)
{
    QStringList out;
    // A non-positive width keeps the whole line as one row.
    if (cellsPerRow <= 0) {
        out << line;
    } else {
        QString row;
        int used = 0;
        forEachChar(line, [&](QStringView ch, char32_t c) {
            const int w = printCharCells(c);
            // A wide character that would cross the edge begins the next row.
            if (used + w > cellsPerRow && used > 0) {
                out << row;
                row.clear();
                used = 0;
            }
            row += ch;
            used += w;
            return true;
        });
        // An empty line still yields one empty row.
        if (!row.isEmpty() || out.isEmpty()) out << row;
    }
    while (out.size() < rows) out << QString();
    return out;
}

PrintLayout LayoutPrintPages(const QStringList &lines, double cellWidth, int lineHeight, int pageWidth,
                             int pageHeight, bool keepLinesTogether)
{
    PrintLayout layout;
    // Unusable geometry gives an empty layout with cellsPerRow 0.
    if (cellWidth <= 0 || lineHeight <= 0 || pageWidth <= 1 || pageHeight <= 0) return layout;
    // Rows are drawn from x = 1, so one pixel comes off the page width. Example: 801 pixels at 8
    // per cell give 100 cells.
    layout.cellsPerRow = qMax(1, int(std::floor((pageWidth - 1) / cellWidth)));
    int widest = 0;
    for (int i = 0; i < qMin<qsizetype>(2, lines.size()); ++i) widest = qMax(widest, printTextCells(lines[i]));
    // Example: a header of 250 cells with 100 cells per row gives 3 rows per line.
    layout.rowsPerLine = qMax(1, (widest + layout.cellsPerRow - 1) / layout.cellsPerRow);
    // Lines are split only when the header needs several rows or some line exceeds a row;
    // otherwise each line is placed whole.
    const bool cut = layout.rowsPerLine > 1 || [&] {
        for (const QString &l : lines)
            if (printTextCells(l) > layout.cellsPerRow) return true;
        return false;
    }();

    int y = 0;
    PrintPage page;
    auto breakPage = [&] {
        layout.pages.push_back(std::move(page));
        page.clear();
        y = 0;
    };
    auto place = [&](QString &&text, int line) {
        // A new page begins when a row's top would reach the last lineHeight pixels. An empty page
        // always takes the row, so the loop cannot stall.
        if (y >= pageHeight - lineHeight && !page.empty()) breakPage();
        page.push_back({std::move(text), y, line});
        y += lineHeight + 1;
    };
    // The top of the last of `rows` rows placed from y must stay above the
    // bottom line, as for a single row.
    const auto fits = [&](int top, int rows) { return top + (rows - 1) * (lineHeight + 1) < pageHeight - lineHeight; };
    for (int i = 0; i < lines.size(); ++i) {
        if (!cut) {
            place(QString(lines[i]), i);
            continue;
        }
        QStringList rows = splitPrintLine(lines[i], layout.cellsPerRow, layout.rowsPerLine);
        // A line moves to the next page only when the current page already holds rows and the
        // line's rows miss here but would fit from the top of a page.
        if (keepLinesTogether && !page.empty() && !fits(y, int(rows.size())) && fits(0, int(rows.size())))
            breakPage();
        for (QString &row : rows) place(std::move(row), i);
    }
    if (!page.empty()) layout.pages.push_back(std::move(page));
    return layout;
}

int printPageOfLine(const PrintLayout &layout, int line)
{
    // Pages are searched in order, so the first page holding a row of the line is returned,
    // counted from 1.
    for (size_t p = 0; p < layout.pages.size(); ++p)
        for (const PrintRow &row : layout.pages[p])
            if (row.line == line) return int(p) + 1;
    return 0;
}

} // namespace korvel

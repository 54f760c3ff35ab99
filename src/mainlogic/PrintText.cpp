#include "PrintText.h"
#include "Cp932.h"

#include <cmath>

namespace korvel {

namespace {

const QString kEllipsis = QStringLiteral("…");

// Walks the characters of a text (surrogate pairs together).
template <typename F> void forEachChar(QStringView text, F &&f)
{
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const char32_t c = n == 2 ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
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
    if (cells <= width) return text.toString() + QString(width - cells, QLatin1Char(' '));
    // Whole characters up to width − 2 cells (all of width when too narrow
    // for the ellipsis), then the ellipsis; spaces fill what a wide
    // character left over.
    const bool ellipsis = width >= 3;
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
    return out + QString(width - used, QLatin1Char(' '));
}

QString PrintHeaderCell(const QString &caption, int width)
{
    const int cells = printTextCells(caption);
    return cells >= width ? caption : caption + QString(width - cells, QLatin1Char(' '));
}

PrintText BuildPrintText(const std::vector<PrintColumn> &columns, int listLines,
                         const std::function<QStringList(int)> &cells)
{
    PrintText p;
    QString header;
    int total = 0;
    for (const PrintColumn &c : columns) {
        header += PrintHeaderCell(c.caption, c.width);
        total += c.width;
    }
    p.lines << header << QString(total, QLatin1Char('-'));
    p.listLines = listLines;
    const int room = kPrintMaxLines - 2;
    const int taken = qMin(listLines, room);
    p.leftOut = listLines - taken;
    p.lines.reserve(taken + 2);
    for (int line = 0; line < taken; ++line) {
        const QStringList texts = cells(line);
        QString out;
        out.reserve(total);
        for (size_t k = 0; k < columns.size(); ++k)
            out += FitPrintCell(qsizetype(k) < texts.size() ? QStringView(texts[qsizetype(k)]) : QStringView(),
                                columns[k].width);
        p.lines << out;
    }
    return p;
}

std::vector<PrintColumn> printColumns(const ListColumns &columns, const std::vector<int> &pixelWidths)
{
    std::vector<PrintColumn> out;
    for (int i = 1; i < columns.count(); ++i) { // column 0 is "NO"
        const ListColumn &c = columns.columns[size_t(i)];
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
        if (!cells.isEmpty()) cells.removeFirst(); // "NO"
        return cells;
    });
}

QStringList splitPrintLine(const QString &line, int cellsPerRow, int rows)
{
    QStringList out;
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
        if (!row.isEmpty() || out.isEmpty()) out << row;
    }
    while (out.size() < rows) out << QString();
    return out;
}

PrintLayout LayoutPrintPages(const QStringList &lines, double cellWidth, int lineHeight, int pageWidth,
                             int pageHeight)
{
    PrintLayout layout;
    if (cellWidth <= 0 || lineHeight <= 0 || pageWidth <= 1 || pageHeight <= 0) return layout;
    layout.cellsPerRow = qMax(1, int(std::floor((pageWidth - 1) / cellWidth)));
    int widest = 0;
    for (int i = 0; i < qMin<qsizetype>(2, lines.size()); ++i) widest = qMax(widest, printTextCells(lines[i]));
    layout.rowsPerLine = qMax(1, (widest + layout.cellsPerRow - 1) / layout.cellsPerRow);
    const bool cut = layout.rowsPerLine > 1 || [&] {
        for (const QString &l : lines)
            if (printTextCells(l) > layout.cellsPerRow) return true;
        return false;
    }();

    int y = 0;
    PrintPage page;
    auto place = [&](QString &&text) {
        if (y >= pageHeight - lineHeight && !page.empty()) {
            layout.pages.push_back(std::move(page));
            page.clear();
            y = 0;
        }
        page.push_back({std::move(text), y});
        y += lineHeight + 1;
    };
    for (const QString &line : lines) {
        if (!cut) {
            place(QString(line));
            continue;
        }
        for (QString &row : splitPrintLine(line, layout.cellsPerRow, layout.rowsPerLine)) place(std::move(row));
    }
    if (!page.empty()) layout.pages.push_back(std::move(page));
    return layout;
}

} // namespace korvel

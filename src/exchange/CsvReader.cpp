/*
 * Splits comma-separated text into records in one pass over the characters. Each turn of the outer
 * loop reads one cell: an optional quoted part, then plain text up to a comma or line break. A
 * comma continues the record, while a line break or the end of the text closes it.
 */
#include "CsvReader.h"

namespace korvel {

QList<QStringList> readCsvRecords(QStringView text)
{
    QList<QStringList> records;
    const QChar *p = text.data();
    const qsizetype n = text.size();
    qsizetype i = 0;
    QStringList cells;
    QString cell;
    while (i < n) {
        // One cell, starting at i.
        cell.clear();
        if (p[i].unicode() == u'"') {
            ++i;
            while (i < n) {
                const qsizetype start = i;
                while (i < n && p[i].unicode() != u'"') ++i;
                cell.append(p + start, i - start);
                // A doubled quote adds one quote, and the quoted part goes on: "a""b" gives a"b.
                if (i + 1 < n && p[i + 1].unicode() == u'"') {
                    cell += QLatin1Char('"');
                    i += 2;
                    continue;
                }
                // At the end of the text with no closing quote, there is nothing to step past.
                if (i < n) ++i; // past the closing quote
                break;
            }
        }
        const qsizetype start = i;
        while (i < n && p[i].unicode() != u',' && p[i].unicode() != u'\r' && p[i].unicode() != u'\n') ++i;
        cell.append(p + start, i - start);
        cells.append(cell);
        if (i < n && p[i].unicode() == u',') {
            ++i;
            // A comma ending the text still opens one last, empty cell.
            if (i == n) cells.append(QString());
            continue;
        }
        if (i < n) { // a line break ends the record
            if (p[i].unicode() == u'\r' && i + 1 < n && p[i + 1].unicode() == u'\n') ++i;
            ++i;
        }
        records.append(cells);
        cells.clear();
    }
    // Keeps the last record when the text does not end with a line break.
    if (!cells.isEmpty()) records.append(cells);
    return records;
}

} // namespace korvel

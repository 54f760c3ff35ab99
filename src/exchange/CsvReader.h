#pragma once
// Comma-separated text as spreadsheet programs write it (RFC 4180): a cell
// is quoted only when it must be, a quoted cell may hold commas, doubled
// quotes and line breaks, and spaces belong to the cell. Used for import
// files; the data file's own comma text is read by RowLine.
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace korvel {

// The records of `text`, each as its cells in order.
// - Cells are separated by ","; records end at CR LF, LF or a lone CR
//   outside quotes. A final line break adds no record; an empty line is a
//   record of one empty cell.
// - A cell starting with '"' runs to the next '"' that is not doubled; a
//   doubled quote inside stands for one, line breaks inside are kept as
//   they are. Text after the closing quote up to the next separator is
//   appended (as Excel and LibreOffice read it); a quote that never closes
//   takes the rest of the text.
// - Any other cell runs to the next comma or line break, quotes and spaces
//   included.
QList<QStringList> readCsvRecords(QStringView text);

} // namespace korvel

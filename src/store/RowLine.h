#pragma once
// The collection line format: 71 comma-separated fields per row.
#include "TBase.h"
#include <QString>
#include <QStringList>
#include <optional>

namespace korvel {

// Values applied to a parsed line when it comes from the download file.
struct LookupDefaults {
    QString purachase = QStringLiteral("購入");
    QString tax = QStringLiteral("0");
    QString read = QStringLiteral("既読");
    bool dateOut = false;
    QString todayY, todayM, todayD; // used when dateOut
};

// Comma-text decoding of one line into its fields (no "$$" handling).
QStringList splitCommaText(QStringView line);
// Comma-text encoding: quotes fields holding '"', ',' or U+0001..U+0020.
QString joinCommaText(const QStringList &fields);

// Field value as stored: CR LF -> "$$" in multi-line items, '"' -> '”', ',' -> '，'.
QString encodeFieldValue(int item, QStringView value);
// Entry-window encoding: the above plus trimming of U+0000..U+0020 at both ends.
QString encodeEntryValue(int item, QStringView value);

// Decodes a line; std::nullopt when it has fewer than 68 fields.
std::optional<TBase> ParseRowLine(QStringView line, int rowIndex,
                                  const LookupDefaults *defaults = nullptr);
// The 71 fields of the row, encoded.
QString FormatRowLine(const TBase &row);

} // namespace korvel

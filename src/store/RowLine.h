#pragma once
// The collection line format: 71 comma-separated fields per row.
#include "TBase.h"
#include "TextFile.h"
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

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

namespace detail {

// The 68 item values of one line, decoded. The views point into the line,
// into the scratch buffer (unescaped quotes, "$$" made line breaks) or into
// constant and default texts; they stay valid until the next decode.
class ItemDecoder {
public:
    bool decode(QStringView line, const LookupDefaults *defaults); // false: fewer than 68 fields
    std::array<QStringView, kItemCount> items{};

private:
    QString m_scratch;
};

} // namespace detail

// The rows of one file, parsed in the file's own text: each row's items are
// written, unescaped, over characters of the text that have already been
// read, so the rows of the whole file share that one buffer (see TBase) and
// no second copy of the file is made. finish() then gives back the room the
// items did not take. A row that does not fit there (one longer than 65,535
// characters, or longer than its line with lookup defaults) gets its own text.
class RowArena {
public:
    explicit RowArena(DecodedBuffer &&text);
    ~RowArena();
    RowArena(const RowArena &) = delete;
    RowArena &operator=(const RowArena &) = delete;

    // The text to parse. Valid until finish(); the part up to the end of
    // the last line parsed is overwritten.
    QStringView text() const { return QStringView(m_chars, m_size); }
    // Decodes a line of text(), each line after the one parsed before it;
    // as ParseRowLine otherwise.
    std::optional<TBase> parse(QStringView line, int rowIndex, const LookupDefaults *defaults = nullptr);
    void finish();

private:
    detail::RowText *m_text = nullptr;
    char16_t *m_chars = nullptr;
    qsizetype m_size = 0;
    qsizetype m_offset = 0; // where the text starts in bytes held as read
    qsizetype m_used = 0;   // characters taken by the rows' items
    detail::ItemDecoder m_decoder;
    std::vector<char16_t> m_row; // one row's items, gathered when they cannot go straight in
};
// The 71 fields of the row, encoded.
QString FormatRowLine(const TBase &row);

} // namespace korvel

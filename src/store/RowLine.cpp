#include "RowLine.h"

#include <array>

namespace korvel {

namespace {

inline bool isBlank(char16_t c) { return c >= 0x0001 && c <= 0x0020; }

constexpr char16_t kFullQuote = 0x201D; // ”
constexpr char16_t kFullComma = 0xFF0C; // ，

// Field boundaries of one comma-text line, decoded in a single pass. Plain
// fields are views into the line; only fields holding a doubled quote are
// unescaped into the scratch buffer (reserved to the line size up front, so
// views into it stay valid).
struct FieldScanner {
    QStringView line;
    QString *scratch;

    // Calls f(QStringView field) for each field; stops early when f returns false.
    template <typename F> void run(F &&f)
    {
        const QChar *p = line.data();
        const qsizetype n = line.size();
        qsizetype i = 0;
        while (i < n && isBlank(p[i].unicode())) ++i;
        while (i < n) {
            QStringView field;
            if (p[i].unicode() == u'"') {
                ++i;
                const qsizetype start = i;
                bool doubled = false;
                qsizetype end = n;
                while (i < n) {
                    if (p[i].unicode() == u'"') {
                        if (i + 1 < n && p[i + 1].unicode() == u'"') {
                            doubled = true;
                            i += 2;
                            continue;
                        }
                        end = i;
                        ++i; // past the closing quote
                        break;
                    }
                    ++i;
                }
                if (i >= n && end == n) end = n; // unterminated: the rest of the line
                if (!doubled) {
                    field = QStringView(p + start, end - start);
                } else {
                    const qsizetype from = scratch->size();
                    for (qsizetype k = start; k < end; ++k) {
                        scratch->append(p[k]);
                        if (p[k].unicode() == u'"' && k + 1 < end && p[k + 1].unicode() == u'"') ++k;
                    }
                    field = QStringView(scratch->constData() + from, scratch->size() - from);
                }
            } else {
                const qsizetype start = i;
                while (i < n && !isBlank(p[i].unicode()) && p[i].unicode() != u',') ++i;
                field = QStringView(p + start, i - start);
            }
            if (!f(field)) return;
            while (i < n && isBlank(p[i].unicode())) ++i;
            if (i < n && p[i].unicode() == u',') {
                if (i + 1 == n) { // a comma ending the line adds one empty field
                    f(QStringView());
                    return;
                }
                ++i;
                while (i < n && isBlank(p[i].unicode())) ++i;
            }
        }
    }
};

// Appends one field to a comma-text line.
void appendCommaField(QString &out, QStringView field)
{
    bool quote = false, inner = false;
    for (QChar c : field) {
        const char16_t u = c.unicode();
        if (u > 0x20 && u != u'"' && u != u',') continue;
        if (u == 0) continue;
        quote = true;
        if (u == u'"') { inner = true; break; }
    }
    if (!quote) {
        out += field;
        return;
    }
    out += QLatin1Char('"');
    if (!inner) {
        out += field;
    } else {
        for (QChar c : field) {
            out += c;
            if (c.unicode() == u'"') out += c;
        }
    }
    out += QLatin1Char('"');
}

// Appends the stored form of an item value (see encodeFieldValue).
void appendEncoded(QString &out, int item, QStringView value)
{
    const bool multiLine = isMultiLineItem(item);
    const QChar *p = value.data();
    const qsizetype n = value.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        switch (c) {
        case u'\r':
        case u'\n':
            // CR LF, and equally a lone CR or LF, is one line break. Stored
            // raw it would split the row across two lines of the file.
            if (c == u'\r' && i + 1 < n && p[i + 1].unicode() == u'\n') ++i;
            out += multiLine ? QStringView(u"$$") : QStringView(u" ");
            break;
        case u'"': out += QChar(kFullQuote); break;
        case u',': out += QChar(kFullComma); break;
        default: out += QChar(c); break;
        }
    }
}

bool hasLineBreakOrReserved(QStringView v)
{
    for (QChar c : v) {
        const char16_t u = c.unicode();
        if (u == u'\r' || u == u'\n' || u == u'"' || u == u',') return true;
    }
    return false;
}

} // namespace

QStringList splitCommaText(QStringView line)
{
    QString scratch;
    scratch.reserve(line.size());
    QStringList out;
    FieldScanner{line, &scratch}.run([&](QStringView f) {
        out.append(f.toString());
        return true;
    });
    return out;
}

QString joinCommaText(const QStringList &fields)
{
    // A single empty field is written as "" so that it reads back as one field.
    if (fields.size() == 1 && fields.first().isEmpty()) return QStringLiteral("\"\"");
    QString out;
    qsizetype total = 0;
    for (const QString &f : fields) total += f.size() + 1;
    out.reserve(total + 8);
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i) out += QLatin1Char(',');
        appendCommaField(out, fields.at(i));
    }
    return out;
}

QString encodeFieldValue(int item, QStringView value)
{
    if (!hasLineBreakOrReserved(value)) return value.toString();
    QString out;
    out.reserve(value.size() + 8);
    appendEncoded(out, item, value);
    return out;
}

QString encodeEntryValue(int item, QStringView value)
{
    qsizetype b = 0, e = value.size();
    while (b < e && value.at(b).unicode() <= 0x20) ++b;
    while (e > b && value.at(e - 1).unicode() <= 0x20) --e;
    return encodeFieldValue(item, value.mid(b, e - b));
}

std::optional<TBase> ParseRowLine(QStringView line, int rowIndex, const LookupDefaults *defaults)
{
    // Worst case the scratch holds every character of the line once, plus the
    // "$$" -> CR LF copies of the multi-line items (same length again).
    QString scratch;
    std::array<QStringView, kItemCount> items{};
    int fieldCount = 0;
    bool needScratch = false;
    for (QChar c : line) {
        if (c.unicode() == u'"' || c.unicode() == u'$') { needScratch = true; break; }
    }
    if (needScratch) scratch.reserve(line.size() * 2 + 2);

    FieldScanner{line, &scratch}.run([&](QStringView f) {
        if (fieldCount < kItemCount) items[fieldCount] = f;
        ++fieldCount;
        return true;
    });
    if (fieldCount < kMinLineFields) return std::nullopt;

    items[19] = QStringView(); // item 20 (Count) is not stored
    if (defaults) {
        items[20] = defaults->purachase;
        items[22] = defaults->tax;
        items[24] = defaults->tax;
        items[46] = defaults->read;
        if (defaults->dateOut) {
            items[62] = defaults->todayY;
            items[63] = defaults->todayM;
            items[64] = defaults->todayD;
        }
    }
    for (int item : kMultiLineItems) {
        QStringView &v = items[item - 1];
        if (!v.contains(u"$$")) continue;
        const qsizetype from = scratch.size();
        for (qsizetype k = 0; k < v.size(); ++k) {
            if (v[k].unicode() == u'$' && k + 1 < v.size() && v[k + 1].unicode() == u'$') {
                scratch += QLatin1String("\r\n");
                ++k;
            } else {
                scratch += v[k];
            }
        }
        v = QStringView(scratch.constData() + from, scratch.size() - from);
    }
    static const QString zero = QStringLiteral("0");
    QStringView &ukno = items[UKNO - 1];
    if (ukno.isEmpty() || ukno == u"-----") ukno = zero;

    std::optional<TBase> row(std::in_place);
    row->assign(items);
    row->BRNO = rowIndex;
    row->Count = 0;
    return row;
}

QString FormatRowLine(const TBase &row)
{
    QString out;
    qsizetype total = kLineFields;
    for (int n = 1; n <= kItemCount; ++n) total += row.item(n).size();
    out.reserve(total + total / 8 + 16);
    QString encoded;
    for (int field = 0; field < kLineFields; ++field) {
        if (field) out += QLatin1Char(',');
        const int item = field + 1;
        if (item > kItemCount || item == Count) continue;
        const QStringView v = row.item(item);
        if (!hasLineBreakOrReserved(v)) {
            appendCommaField(out, v);
        } else {
            encoded.clear();
            appendEncoded(encoded, item, v);
            appendCommaField(out, encoded);
        }
    }
    return out;
}

} // namespace korvel

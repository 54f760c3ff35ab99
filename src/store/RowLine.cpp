#include "RowLine.h"

#include <array>
#include <cstring>

namespace korvel {

namespace {

inline bool isBlank(char16_t c) { return c >= 0x0001 && c <= 0x0020; }

constexpr char16_t kFullQuote = 0x201D; // ”
constexpr char16_t kFullComma = 0xFF0C; // ，

// Makes room for the worst case of a line in its scratch buffer before the
// first character goes in, so the views into it stay valid: every later call
// for the line finds the room there and changes nothing.
inline void reserveScratch(QString &scratch, qsizetype room)
{
    if (scratch.capacity() < room) scratch.reserve(room);
}

// Field boundaries of one comma-text line, decoded in a single pass. Plain
// fields are views into the line; only fields holding a doubled quote are
// unescaped into the scratch buffer (with `room` reserved in it first, see
// reserveScratch).
struct FieldScanner {
    QStringView line;
    QString *scratch;
    qsizetype room = 0;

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
                    reserveScratch(*scratch, room);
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

namespace detail {

bool ItemDecoder::decode(QStringView line, const LookupDefaults *defaults)
{
    // Worst case the scratch holds every character of the line once, plus the
    // "$$" -> CR LF copies of the multi-line items (same length again).
    const qsizetype room = line.size() * 2 + 2;
    m_scratch.truncate(0);
    int fieldCount = 0; // a line that decodes sets all 68 items
    FieldScanner{line, &m_scratch, room}.run([&](QStringView f) {
        if (fieldCount < kItemCount) items[fieldCount] = f;
        ++fieldCount;
        return true;
    });
    if (fieldCount < kMinLineFields) return false;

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
        reserveScratch(m_scratch, room);
        const qsizetype from = m_scratch.size();
        for (qsizetype k = 0; k < v.size(); ++k) {
            if (v[k].unicode() == u'$' && k + 1 < v.size() && v[k + 1].unicode() == u'$') {
                m_scratch += QLatin1String("\r\n");
                ++k;
            } else {
                m_scratch += v[k];
            }
        }
        v = QStringView(m_scratch.constData() + from, m_scratch.size() - from);
    }
    static const QString zero = QStringLiteral("0");
    QStringView &ukno = items[UKNO - 1];
    if (ukno.isEmpty() || ukno == u"-----") ukno = zero;
    return true;
}

} // namespace detail

std::optional<TBase> ParseRowLine(QStringView line, int rowIndex, const LookupDefaults *defaults)
{
    detail::ItemDecoder decoder;
    if (!decoder.decode(line, defaults)) return std::nullopt;
    std::optional<TBase> row(std::in_place);
    row->assign(decoder.items);
    row->BRNO = rowIndex;
    row->Count = 0;
    return row;
}

RowArena::RowArena(DecodedBuffer &&text) : m_text(new detail::RowText)
{
    // The buffer is this arena's alone, so taking its characters for
    // writing copies nothing.
    if (text.inBytes()) {
        m_offset = text.offset;
        m_text->bytes = std::move(text.bytes);
        m_chars = reinterpret_cast<char16_t *>(m_text->bytes.data() + m_offset);
        m_size = (m_text->bytes.size() - m_offset) / 2;
    } else {
        m_text->string = std::move(text.text);
        m_chars = reinterpret_cast<char16_t *>(m_text->string.data());
        m_size = m_text->string.size();
    }
    m_text->chars = m_chars;
}

RowArena::~RowArena()
{
    if (m_text && m_text->ref.fetch_sub(1, std::memory_order_acq_rel) == 1) delete m_text;
}

std::optional<TBase> RowArena::parse(QStringView line, int rowIndex, const LookupDefaults *defaults)
{
    if (!m_decoder.decode(line, defaults)) return std::nullopt;
    const auto &items = m_decoder.items;
    qsizetype total = 0;
    for (QStringView v : items) total += v.size();
    std::optional<TBase> row(std::in_place);
    row->BRNO = rowIndex;
    row->Count = 0;
    // Everything before the end of this line has been read, and nothing
    // after it: the items may take the room up to there.
    const qsizetype lineStart = line.utf16() - m_chars;
    const qsizetype lineEnd = lineStart + line.size();
    const bool inText = m_text && line.utf16() >= m_chars && lineEnd <= m_size;
    if (!inText || total > 0xFFFF || m_used + total > lineEnd) {
        row->assign(items);
        return row;
    }
    // Each line leaves behind at least its separators, so the items nearly
    // always end before their line starts and go straight in. Otherwise they
    // are gathered first: an item may lie in the very characters the ones
    // before it would be written over.
    const bool clear = m_used + total <= lineStart;
    if (!clear && qsizetype(m_row.size()) < total) m_row.resize(size_t(total));
    char16_t *out = clear ? m_chars + m_used : m_row.data();
    qsizetype end = 0;
    for (int i = 0; i < kItemCount; ++i) {
        const QStringView v = items[i];
        if (!v.isEmpty()) std::memcpy(out + end, v.utf16(), size_t(v.size()) * sizeof(char16_t));
        end += v.size();
        row->m_end[i] = std::uint16_t(end);
    }
    if (!clear) std::memcpy(m_chars + m_used, m_row.data(), size_t(total) * sizeof(char16_t));
    m_text->ref.fetch_add(1, std::memory_order_relaxed);
    row->m_text = m_text;
    row->m_start = std::uint32_t(m_used);
    m_used += total;
    return row;
}

void RowArena::finish()
{
    if (!m_text) return;
    if (m_text->ref.load(std::memory_order_acquire) == 1) {
        delete m_text; // no row took anything from it
    } else {
        // Only the items are kept; the rows have not been handed out yet,
        // so the characters may move.
        if (!m_text->bytes.isNull()) {
            m_text->bytes.resize(m_offset + m_used * qsizetype(sizeof(char16_t)));
            m_text->bytes.squeeze();
            m_text->chars = reinterpret_cast<const char16_t *>(m_text->bytes.constData() + m_offset);
        } else {
            m_text->string.resize(m_used);
            m_text->string.squeeze();
            m_text->chars = reinterpret_cast<const char16_t *>(m_text->string.constData());
        }
        m_text->ref.fetch_sub(1, std::memory_order_acq_rel);
    }
    m_text = nullptr;
    m_chars = nullptr;
    m_size = 0;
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

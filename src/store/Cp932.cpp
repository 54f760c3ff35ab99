#include "Cp932.h"

#include <array>
#include <memory>
#include <mutex>

namespace korvel {

namespace {

constexpr int kLeadCount = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1); // 60
constexpr int kTrailCount = (0x7E - 0x40 + 1) + (0xFC - 0x80 + 1); // 189

const char16_t kDoubleByte[kLeadCount][kTrailCount] = {
#include "Cp932Table.inc"
};

constexpr int leadIndex(quint8 b) { return b <= 0x9F ? b - 0x81 : b - 0xE0 + (0x9F - 0x81 + 1); }
constexpr int trailIndex(quint8 b) { return b <= 0x7E ? b - 0x40 : b - 0x80 + (0x7E - 0x40 + 1); }

constexpr char16_t kReplacement = 0xFFFD;

// The character of a single byte that does not start a pair.
constexpr char16_t singleByteChar(quint8 b)
{
    if (b < 0x80) return b;
    if (b == 0x80) return 0x0080;
    if (b == 0xA0) return 0xF8F0;
    if (b >= 0xA1 && b <= 0xDF) return char16_t(0xFF61 + (b - 0xA1));
    return char16_t(0xF8F1 + (b - 0xFD)); // 0xFD-0xFF
}

// Which of several codes of one character Windows writes: lower wins.
int codePreference(int code)
{
    if (code < 0x100) return 0;
    const int lead = code >> 8;
    if (lead == 0x87) return 2;                 // NEC row 13
    if (lead >= 0xFA && lead <= 0xFC) return 3; // IBM extensions
    if (lead >= 0xED && lead <= 0xEE) return 4; // NEC-selected IBM extensions
    return 1;                                   // JIS X 0208 and the user area
}

// Characters Windows writes as a code page 932 character they stand for.
struct BestFit { char16_t from, to; };
constexpr BestFit kBestFit[] = {
    {0x301C, 0xFF5E}, // WAVE DASH -> FULLWIDTH TILDE (0x8160)
    {0x2212, 0xFF0D}, // MINUS SIGN -> FULLWIDTH HYPHEN-MINUS (0x817C)
    {0x2016, 0x2225}, // DOUBLE VERTICAL LINE -> PARALLEL TO (0x8161)
    {0x2014, 0x2015}, // EM DASH -> HORIZONTAL BAR (0x815C)
    {0x00A2, 0xFFE0}, // CENT SIGN
    {0x00A3, 0xFFE1}, // POUND SIGN
    {0x00AC, 0xFFE2}, // NOT SIGN
    {0x00A6, 0xFFE4}, // BROKEN BAR
    {0x00A5, 0x005C}, // YEN SIGN -> 0x5C, shown as a yen sign by Japanese fonts
    {0x203E, 0x007E}, // OVERLINE -> 0x7E
};

// Code of every BMP character: the byte (0x01-0xFF) or pair (>= 0x8140);
// 0 for none (U+0000 is handled by the caller).
using EncodeTable = std::array<quint16, 0x10000>;

const EncodeTable &encodeTable()
{
    static std::unique_ptr<EncodeTable> table;
    static std::once_flag once;
    std::call_once(once, [] {
        table = std::make_unique<EncodeTable>();
        EncodeTable &t = *table;
        t.fill(0);
        auto offer = [&](char16_t c, int code) {
            if (c == 0) return;
            if (t[c] == 0 || codePreference(code) < codePreference(t[c])) t[c] = quint16(code);
        };
        for (int b = 0x01; b <= 0xFF; ++b)
            if (!isCp932LeadByte(quint8(b))) offer(singleByteChar(quint8(b)), b);
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!isCp932LeadByte(quint8(lead))) continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (!isCp932TrailByte(quint8(trail))) continue;
                offer(kDoubleByte[leadIndex(quint8(lead))][trailIndex(quint8(trail))], (lead << 8) | trail);
            }
        }
        for (const BestFit &f : kBestFit)
            if (t[f.from] == 0) t[f.from] = t[f.to];
    });
    return *table;
}

} // namespace

char16_t cp932CharOf(int code)
{
    if (code < 0) return 0;
    if (code < 0x100) return isCp932LeadByte(quint8(code)) ? 0 : singleByteChar(quint8(code));
    const quint8 lead = quint8(code >> 8), trail = quint8(code & 0xFF);
    if (code > 0xFFFF || !isCp932LeadByte(lead) || !isCp932TrailByte(trail)) return 0;
    return kDoubleByte[leadIndex(lead)][trailIndex(trail)];
}

int cp932CodeOf(char16_t c)
{
    if (c == 0) return 0;
    const quint16 code = encodeTable()[c];
    return code ? int(code) : -1;
}

QString decodeCp932(QByteArrayView bytes, QList<qsizetype> *bad)
{
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    qsizetype k = 0;
    const auto *p = reinterpret_cast<const quint8 *>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const quint8 b = p[i];
        if (b < 0x80) { // the common case first
            o[k++] = b;
            ++i;
            continue;
        }
        if (!isCp932LeadByte(b)) {
            o[k++] = singleByteChar(b);
            ++i;
            continue;
        }
        if (i + 1 < n && isCp932TrailByte(p[i + 1])) {
            const char16_t c = kDoubleByte[leadIndex(b)][trailIndex(p[i + 1])];
            if (!c && bad) bad->append(k);
            o[k++] = c ? c : kReplacement;
            i += 2;
            continue;
        }
        if (bad) bad->append(k);
        o[k++] = kReplacement;
        ++i;
    }
    out.truncate(k);
    return out;
}

QByteArray encodeCp932(QStringView text, QList<qsizetype> *unmappable)
{
    const EncodeTable &t = encodeTable();
    QByteArray out;
    out.reserve(text.size() * 2);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            out.append(char(c));
            continue;
        }
        const quint16 code = t[c];
        if (code >= 0x100) {
            out.append(char(code >> 8));
            out.append(char(code & 0xFF));
        } else if (code) {
            out.append(char(code));
        } else {
            if (unmappable) unmappable->append(i);
            out.append('?');
            if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) ++i;
        }
    }
    return out;
}

} // namespace korvel

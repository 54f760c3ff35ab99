#include "PrintFont.h"
#include "Cp932.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QMap>
#include <QRawFont>
#include <QtEndian>

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace korvel {

namespace {

const QString kTwinPrefix = u"korvel print "_s;

using CharMap = std::vector<std::pair<char32_t, quint32>>; // code point -> glyph, ascending

// Planes 0 to 3 cover every character a Japanese font maps.
constexpr char32_t kLastCodePoint = 0x3FFFF;

// The font's own character map as the font engine reads it.
CharMap readCharMap(const QRawFont &raw)
{
    QString chars;
    std::vector<char32_t> codes;
    chars.reserve(2 * (kLastCodePoint + 1));
    codes.reserve(kLastCodePoint + 1);
    // Controls are never drawn (and the engine gives a tab the space's glyph
    // on its own).
    for (char32_t c = 0x20; c <= kLastCodePoint; ++c) {
        if (c >= 0xD800 && c < 0xE000) continue;
        codes.push_back(c);
        chars += QChar::fromUcs4(c);
    }
    std::vector<quint32> glyphs(size_t(chars.size()));
    int count = int(chars.size());
    if (!raw.glyphIndexesForChars(chars.constData(), int(chars.size()), glyphs.data(), &count)
        || size_t(count) != codes.size())
        return {};
    CharMap map;
    for (size_t i = 0; i < codes.size(); ++i)
        if (glyphs[i] != 0) map.emplace_back(codes[i], glyphs[i]);
    return map;
}

// Characters that code page 932 holds as themselves: what print texts are
// made of (their widths are counted in its bytes).
bool inPrintRepertoire(char32_t c)
{
    if (c < 0x20 || c > 0xFFFF || (c >= 0x7F && c < 0xA0) || (c >= 0xE000 && c < 0xF900)) return false;
    const int code = cp932CodeOf(char16_t(c));
    return code >= 0 && cp932CharOf(code) == char16_t(c);
}

// Which of the code points of one glyph its PDF text should name: the
// print text's own characters first, radicals and controls last.
int preference(char32_t c)
{
    if (inPrintRepertoire(c)) return 0;
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0x2E80 && c < 0x2FE0)) return 2;
    return 1;
}

// The character map without the code points that would name a glyph in
// the PDF in place of the preferred one. The PDF writer reads names from
// the basic plane only, so only its code points count.
CharMap withoutLookAlikes(const CharMap &map, int *dropped)
{
    QHash<quint32, char32_t> preferred;
    for (const auto &[c, g] : map) {
        if (c > 0xFFFF) break;
        auto it = preferred.find(g);
        if (it == preferred.end()) preferred.insert(g, c);
        else if (preference(c) < preference(*it)) *it = c;
    }
    CharMap out;
    out.reserve(map.size());
    *dropped = 0;
    for (const auto &[c, g] : map) {
        if (c <= 0xFFFF && c < preferred.value(g)) {
            ++*dropped;
            continue;
        }
        out.emplace_back(c, g);
    }
    return out;
}

void put16(QByteArray &b, quint16 v)
{
    char d[2];
    qToBigEndian(v, d);
    b.append(d, 2);
}

void put32(QByteArray &b, quint32 v)
{
    char d[4];
    qToBigEndian(v, d);
    b.append(d, 4);
}

quint16 get16(const QByteArray &b, qsizetype at)
{
    return at + 2 <= b.size() ? qFromBigEndian<quint16>(b.constData() + at) : 0;
}

quint32 get32(const QByteArray &b, qsizetype at)
{
    return at + 4 <= b.size() ? qFromBigEndian<quint32>(b.constData() + at) : 0;
}

// The variation-sequence subtable (platform 0, encoding 5) of a cmap, as is.
QByteArray variationSubtable(const QByteArray &cmap)
{
    const int tables = get16(cmap, 2);
    for (int i = 0; i < tables; ++i) {
        const qsizetype rec = 4 + 8 * i;
        if (get16(cmap, rec) != 0 || get16(cmap, rec + 2) != 5) continue;
        const quint32 offset = get32(cmap, rec + 4);
        if (get16(cmap, offset) != 14) return {};
        const quint32 length = get32(cmap, offset + 2);
        if (qsizetype(offset) + qsizetype(length) > cmap.size()) return {};
        return cmap.mid(offset, length);
    }
    return {};
}

// A cmap of one format 12 subtable (Windows, full Unicode), plus the
// font's variation sequences.
QByteArray buildCmap(const CharMap &map, const QByteArray &oldCmap)
{
    struct Group {
        quint32 first, last, glyph;
    };
    std::vector<Group> groups;
    for (const auto &[c, g] : map) {
        if (!groups.empty() && groups.back().last + 1 == c && groups.back().glyph + (c - groups.back().first) == g)
            groups.back().last = c;
        else
            groups.push_back({quint32(c), quint32(c), g});
    }
    QByteArray format12;
    put16(format12, 12);
    put16(format12, 0);
    put32(format12, quint32(16 + 12 * groups.size()));
    put32(format12, 0);
    put32(format12, quint32(groups.size()));
    for (const Group &g : groups) {
        put32(format12, g.first);
        put32(format12, g.last);
        put32(format12, g.glyph);
    }
    const QByteArray format14 = variationSubtable(oldCmap);
    const quint16 tables = format14.isEmpty() ? 1 : 2;
    QByteArray cmap;
    put16(cmap, 0);
    put16(cmap, tables);
    quint32 offset = 4 + 8 * tables;
    if (!format14.isEmpty()) { // records in platform, encoding order
        put16(cmap, 0);
        put16(cmap, 5);
        put32(cmap, offset);
        offset += quint32(format14.size());
    }
    put16(cmap, 3);
    put16(cmap, 10);
    put32(cmap, offset);
    return cmap + format14 + format12;
}

// The PostScript name (name ID 6) of a name table, for the PDF's font name.
QString postScriptName(const QByteArray &name)
{
    const int count = get16(name, 2);
    const int strings = get16(name, 4);
    for (int i = 0; i < count; ++i) {
        const qsizetype rec = 6 + 12 * i;
        if (get16(name, rec + 6) != 6) continue;
        const int platform = get16(name, rec);
        const qsizetype length = get16(name, rec + 8), at = strings + get16(name, rec + 10);
        if (at + length > name.size()) continue;
        if (platform == 3 || platform == 0) {
            QString s;
            for (qsizetype k = 0; k + 1 < length; k += 2) s += QChar(get16(name, at + k));
            return s;
        }
        if (platform == 1) return QString::fromLatin1(name.constData() + at, length);
    }
    return {};
}

// A name table that names the twin (Windows, Unicode, US English).
QByteArray buildName(const QString &family, const QString &style, const QString &postScript)
{
    const std::vector<std::pair<quint16, QString>> names{
        {1, family}, {2, style}, {4, family + u' ' + style}, {6, postScript}};
    QByteArray table, strings;
    put16(table, 0);
    put16(table, quint16(names.size()));
    put16(table, quint16(6 + 12 * names.size()));
    for (const auto &[id, text] : names) {
        QByteArray utf16;
        for (const QChar ch : text) put16(utf16, ch.unicode());
        put16(table, 3);
        put16(table, 1);
        put16(table, 0x409);
        put16(table, id);
        put16(table, quint16(utf16.size()));
        put16(table, quint16(strings.size()));
        strings += utf16;
    }
    return table + strings;
}

quint32 tableChecksum(const QByteArray &data)
{
    quint32 sum = 0;
    for (qsizetype i = 0; i < data.size(); i += 4) {
        quint32 word = 0;
        for (int k = 0; k < 4; ++k) word = (word << 8) | (i + k < data.size() ? quint8(data[i + k]) : 0);
        sum += word;
    }
    return sum;
}

// The tables a font engine may read; the signature would no longer match.
const char *const kTableTags[] = {
    "BASE", "CBDT", "CBLC", "CFF ", "CFF2", "COLR", "CPAL", "EBDT", "EBLC", "EBSC", "GDEF", "GPOS", "GSUB", "HVAR",
    "JSTF", "LTSH", "MATH", "MVAR", "OS/2", "PCLT", "STAT", "SVG ", "VDMX", "VORG", "VVAR", "avar", "cvar", "cvt ",
    "fpgm", "fvar", "gasp", "glyf", "gvar", "hdmx", "head", "hhea", "hmtx", "kern", "loca", "maxp", "meta", "post",
    "prep", "sbix", "vhea", "vmtx"};

// The font file of the twin: the original tables with the new cmap and name.
QByteArray buildTwin(const QRawFont &raw, const CharMap &map, const QString &family)
{
    QMap<QByteArray, QByteArray> tables;
    for (const char *tag : kTableTags) {
        const QByteArray data = raw.fontTable(tag);
        if (!data.isEmpty()) tables.insert(QByteArray(tag), data);
    }
    if (!tables.contains("head") || !tables.contains("maxp") || !tables.contains("hmtx")
        || !(tables.contains("glyf") || tables.contains("CFF ") || tables.contains("CFF2")))
        return {};
    const QByteArray oldName = raw.fontTable("name");
    QString postScript = postScriptName(oldName);
    if (postScript.isEmpty()) postScript = QString(family).remove(u' ');
    tables.insert("cmap", buildCmap(map, raw.fontTable("cmap")));
    tables.insert("name", buildName(family, raw.styleName().isEmpty() ? u"Regular"_s : raw.styleName(), postScript));

    const bool cff = tables.contains("CFF ") || tables.contains("CFF2");
    const quint16 count = quint16(tables.size());
    quint16 power = 1, log2 = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    QByteArray file;
    put32(file, cff ? 0x4F54544F : 0x00010000);
    put16(file, count);
    put16(file, quint16(power * 16));
    put16(file, log2);
    put16(file, quint16(count * 16 - power * 16));
    quint32 offset = 12 + 16 * count;
    QByteArray body;
    for (auto it = tables.cbegin(); it != tables.cend(); ++it) { // tags in ascending order
        file += it.key();
        put32(file, tableChecksum(it.value()));
        put32(file, offset + quint32(body.size()));
        put32(file, quint32(it.value().size()));
        body += it.value();
        while (body.size() % 4) body.append('\0');
    }
    return file + body;
}

QRawFont rawFontOf(const QString &family)
{
    QFont font(family);
    font.setPixelSize(64);
    font.setStyleStrategy(QFont::NoFontMerging);
    const QRawFont raw = QRawFont::fromFont(font);
    // A family that is not installed gives some other font: no twin of it.
    if (!raw.isValid() || raw.familyName().compare(family, Qt::CaseInsensitive) != 0) return {};
    return raw;
}

} // namespace

bool isPrintTwinFamily(const QString &family)
{
    return family.startsWith(kTwinPrefix);
}

PrintFontFace::PrintFontFace(const QString &family) : m_family(family), m_drawing(family)
{
    const QRawFont raw = rawFontOf(family);
    if (!raw.isValid()) return;
    int dropped = 0;
    const CharMap map = withoutLookAlikes(readCharMap(raw), &dropped);
    if (dropped == 0 || map.empty()) return;
    const QString twin = kTwinPrefix + family;
    const QByteArray file = buildTwin(raw, map, twin);
    if (file.isEmpty()) return;
    const int id = QFontDatabase::addApplicationFontFromData(file);
    if (id < 0) return;
    if (!QFontDatabase::applicationFontFamilies(id).contains(twin) || QFontInfo(QFont(twin)).family() != twin) {
        QFontDatabase::removeApplicationFont(id);
        return;
    }
    m_id = id;
    m_drawing = twin;
}

PrintFontFace::~PrintFontFace()
{
    if (m_id >= 0) QFontDatabase::removeApplicationFont(m_id);
}

QString pdfMisreadCharacters(const QFont &font)
{
    QFont f(font);
    f.setStyleStrategy(QFont::NoFontMerging);
    const QRawFont raw = QRawFont::fromFont(f);
    if (!raw.isValid()) return {};
    QHash<quint32, char32_t> lowest;
    QString out;
    for (const auto &[c, g] : readCharMap(raw)) {
        if (c > 0xFFFF) break;
        // Print pages never draw a space: their cells place the text.
        if (c == u' ') continue;
        const auto it = lowest.constFind(g);
        if (it == lowest.cend()) lowest.insert(g, c);
        else if (inPrintRepertoire(c)) out += QChar(char16_t(c));
    }
    return out;
}

} // namespace korvel

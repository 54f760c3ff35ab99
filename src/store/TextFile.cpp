#include "TextFile.h"
#include "Cp932.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <mutex>

namespace korvel {

namespace {

// Code page 932 with the writers' "lossy" flag.
QByteArray toCp932(QStringView text, bool *lossy)
{
    QList<qsizetype> unmappable;
    QByteArray out = encodeCp932(text, lossy ? &unmappable : nullptr);
    if (lossy) *lossy = !unmappable.isEmpty();
    return out;
}

// The 1-based numbers of the lines (counted as forEachLine splits them)
// that hold the given text positions (ascending), each line once, at most
// `limit` of them.
QList<int> linesOfPositions(QStringView text, const QList<qsizetype> &positions, int limit)
{
    QList<int> lines;
    int line = 1;
    qsizetype i = 0;
    for (const qsizetype pos : positions) {
        for (; i < pos && i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            if (c == u'\n' || (c == u'\r' && !(i + 1 < text.size() && text[i + 1].unicode() == u'\n')))
                ++line;
        }
        if (lines.isEmpty() || lines.last() != line) {
            if (lines.size() == limit) break;
            lines.append(line);
        }
    }
    return lines;
}

// JIS X 0208 row/cell (each 0x21..0x7E) of a code page 932 double-byte code,
// or 0 when the code lies outside the 94 rows (IBM extensions, user area).
quint16 sjisToJis(quint8 s1, quint8 s2)
{
    int lead = s1;
    if (lead >= 0xE0) lead -= 0x40;
    int j1 = (lead - 0x81) * 2 + 0x21;
    int j2;
    if (s2 >= 0x9F) {
        j1 += 1;
        j2 = s2 - 0x9F + 0x21;
    } else {
        j2 = s2 - 0x40 + 0x21;
        if (s2 >= 0x80) j2 -= 1;
    }
    if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) return 0;
    return quint16((j1 << 8) | j2);
}

// IBM extension codes (0xFA40..0xFC4B) have no place in JIS X 0208; Windows
// writes them as their NEC-selected twins (rows 89-92). The table is built
// from the converter itself: every IBM code is matched by its character.
const QHash<quint16, quint16> &ibmToNecSelected()
{
    static QHash<quint16, quint16> table;
    static std::once_flag once;
    std::call_once(once, [] {
        QHash<char16_t, quint16> necByChar;
        for (int s1 = 0xED; s1 <= 0xEE; ++s1) {
            for (int s2 = 0x40; s2 <= 0xFC; ++s2) {
                if (s2 == 0x7F) continue;
                if (const char16_t c = cp932CharOf((s1 << 8) | s2))
                    necByChar.insert(c, quint16((s1 << 8) | s2));
            }
        }
        for (int s1 = 0xFA; s1 <= 0xFC; ++s1) {
            for (int s2 = 0x40; s2 <= 0xFC; ++s2) {
                if (s2 == 0x7F) continue;
                const char16_t c = cp932CharOf((s1 << 8) | s2);
                if (!c) continue;
                const auto it = necByChar.constFind(c);
                if (it != necByChar.constEnd()) table.insert(quint16((s1 << 8) | s2), it.value());
            }
        }
    });
    return table;
}

// Half-width katakana become full-width (with voiced marks joined) for the
// ISO-2022-JP writer, which like code page 50220 has no half-width kana.
QString halfwidthKanaToFull(QStringView text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const char16_t c = text.at(i).unicode();
        if (c >= 0xFF61 && c <= 0xFF9F) {
            qsizetype j = i;
            while (j < text.size() && text.at(j).unicode() >= 0xFF61 && text.at(j).unicode() <= 0xFF9F) ++j;
            out += text.mid(i, j - i).toString().normalized(QString::NormalizationForm_KC);
            i = j;
        } else {
            out += QChar(c);
            ++i;
        }
    }
    return out;
}

// Code page 932 bytes -> JIS X 0208 pairs, via the IBM -> NEC-selected table.
// Returns 0 for codes with no JIS place.
quint16 cp932PairToJis(quint8 s1, quint8 s2)
{
    if (s1 >= 0xFA && s1 <= 0xFC) {
        const auto &t = ibmToNecSelected();
        const auto it = t.constFind(quint16((s1 << 8) | s2));
        if (it == t.constEnd()) return 0;
        s1 = quint8(it.value() >> 8);
        s2 = quint8(it.value() & 0xFF);
    }
    return sjisToJis(s1, s2);
}

QByteArray encodeIso2022Jp(const QString &text, bool *lossy)
{
    const QByteArray sj = toCp932(halfwidthKanaToFull(text), lossy);
    QByteArray out;
    out.reserve(sj.size() + sj.size() / 4 + 8);
    bool kanji = false;
    for (qsizetype i = 0; i < sj.size(); ++i) {
        const quint8 b = quint8(sj.at(i));
        if (isCp932LeadByte(b) && i + 1 < sj.size()) {
            const quint16 j = cp932PairToJis(b, quint8(sj.at(i + 1)));
            ++i;
            if (j) {
                if (!kanji) { out.append("\x1b$B", 3); kanji = true; }
                out.append(char(j >> 8));
                out.append(char(j & 0xFF));
                continue;
            }
            if (lossy) *lossy = true;
            if (kanji) { out.append("\x1b(B", 3); kanji = false; }
            out.append('?');
            continue;
        }
        if (kanji) { out.append("\x1b(B", 3); kanji = false; }
        out.append(b < 0x80 ? char(b) : '?');
        if (b >= 0x80 && lossy) *lossy = true;
    }
    if (kanji) out.append("\x1b(B", 3);
    return out;
}

QByteArray encodeEucJp(const QString &text, bool *lossy)
{
    const QByteArray sj = toCp932(text, lossy);
    QByteArray out;
    out.reserve(sj.size() + sj.size() / 8);
    for (qsizetype i = 0; i < sj.size(); ++i) {
        const quint8 b = quint8(sj.at(i));
        if (b < 0x80) { out.append(char(b)); continue; }
        if (b >= 0xA1 && b <= 0xDF) { // half-width katakana: single shift 2
            out.append(char(0x8E));
            out.append(char(b));
            continue;
        }
        if (isCp932LeadByte(b) && i + 1 < sj.size()) {
            const quint16 j = cp932PairToJis(b, quint8(sj.at(i + 1)));
            ++i;
            if (j) {
                out.append(char((j >> 8) | 0x80));
                out.append(char((j & 0xFF) | 0x80));
                continue;
            }
        }
        if (lossy) *lossy = true;
        out.append('?');
    }
    return out;
}

} // namespace

DecodedText decodeText(const QByteArray &bytes)
{
    DecodedText r;
    r.exists = true;
    const auto *u = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    auto decodeWith = [&](QStringConverter::Encoding enc, qsizetype skip) {
        QStringDecoder dec(enc, QStringConverter::Flag::Stateless);
        r.text = dec.decode(QByteArrayView(bytes.constData() + skip, bytes.size() - skip));
        r.decodeError = dec.hasError();
    };
    if (n >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) {
        r.encoding = TextEncoding::Utf8;
        decodeWith(QStringConverter::Utf8, 3);
    } else if (n >= 2 && u[0] == 0xFF && u[1] == 0xFE) {
        r.encoding = TextEncoding::Utf16LE;
        decodeWith(QStringConverter::Utf16LE, 2);
    } else if (n >= 2 && u[0] == 0xFE && u[1] == 0xFF) {
        r.encoding = TextEncoding::Utf16BE;
        decodeWith(QStringConverter::Utf16BE, 2);
    } else {
        r.encoding = TextEncoding::Cp932;
        QList<qsizetype> bad;
        r.text = decodeCp932(bytes, &bad);
        r.decodeError = !bad.isEmpty();
        if (r.decodeError) r.badLines = linesOfPositions(r.text, bad, kMaxBadLines);
        return r;
    }
    if (r.decodeError) { // the Unicode decoders put U+FFFD where bytes were bad
        QList<qsizetype> bad;
        for (qsizetype i = 0; i < r.text.size(); ++i)
            if (r.text[i].unicode() == 0xFFFD) bad.append(i);
        r.badLines = linesOfPositions(r.text, bad, kMaxBadLines);
    }
    return r;
}

DecodedText readTextFile(const QString &path)
{
    if (path.isEmpty()) return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return decodeText(f.readAll());
}

QStringList splitLines(QStringView text)
{
    QStringList lines;
    forEachLine(text, [&](QStringView line) { lines.append(line.toString()); });
    return lines;
}

QStringList readLines(const QString &path, TextEncoding *encoding, bool *exists)
{
    const DecodedText d = readTextFile(path);
    if (encoding) *encoding = d.encoding;
    if (exists) *exists = d.exists;
    return splitLines(d.text);
}

TextEncoding encodingFromName(const QString &name)
{
    if (name == QLatin1String("SHIFTJIS")) return TextEncoding::Cp932;
    if (name == QLatin1String("JIS")) return TextEncoding::Jis;
    if (name == QLatin1String("EUC")) return TextEncoding::Euc;
    if (name == QLatin1String("UTF8")) return TextEncoding::Utf8;
    return TextEncoding::Utf16LE;
}

const char *encodingLabel(TextEncoding e)
{
    switch (e) {
    case TextEncoding::Utf16LE: return "utf-16le";
    case TextEncoding::Utf16BE: return "utf-16be";
    case TextEncoding::Utf8: return "utf-8";
    case TextEncoding::Cp932: return "cp932";
    case TextEncoding::Jis: return "iso-2022-jp";
    case TextEncoding::Euc: return "euc-jp";
    }
    return "utf-16le";
}

QByteArray encodeText(const QString &text, TextEncoding encoding, bool *lossy)
{
    if (lossy) *lossy = false;
    switch (encoding) {
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
    case TextEncoding::Utf8: {
        const auto enc = encoding == TextEncoding::Utf8 ? QStringConverter::Utf8
                       : encoding == TextEncoding::Utf16LE ? QStringConverter::Utf16LE
                                                           : QStringConverter::Utf16BE;
        QStringEncoder e(enc, QStringConverter::Flag::WriteBom);
        QByteArray out = e.encode(text);
        if (lossy) *lossy = e.hasError();
        return out;
    }
    case TextEncoding::Cp932: return toCp932(text, lossy);
    case TextEncoding::Jis: return encodeIso2022Jp(text, lossy);
    case TextEncoding::Euc: return encodeEucJp(text, lossy);
    }
    return {};
}

QByteArray encodeText(const QString &text, TextEncoding encoding)
{
    return encodeText(text, encoding, nullptr);
}

QString joinLines(const QStringList &lines)
{
    qsizetype total = 0;
    for (const QString &l : lines) total += l.size() + 2;
    QString out;
    out.reserve(total);
    for (const QString &l : lines) {
        out += l;
        out += QLatin1String("\r\n");
    }
    return out;
}

bool writeFileAtomic(const QString &path, const QByteArray &bytes, QString *error)
{
    // Unbuffered, so a failing write (disk full, size limit) is seen here:
    // a buffered one surfaces only at close, which QSaveFile would not
    // notice before renaming the short file over the good one.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error) *error = f.errorString();
        return false;
    }
    if (f.write(bytes) != bytes.size() || f.error() != QFileDevice::NoError) {
        if (error) *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}

bool writeLines(const QString &path, const QStringList &lines, TextEncoding encoding, QString *error)
{
    return writeFileAtomic(path, encodeText(joinLines(lines), encoding), error);
}

bool convertFileToUnicode(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.exists()) return true;
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    const QByteArray bytes = f.readAll();
    f.close();
    // Already in the target form: leave the file (and its time stamp) alone.
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE) return true;
    const DecodedText d = decodeText(bytes);
    return writeFileAtomic(path, encodeText(d.text, TextEncoding::Utf16LE), error);
}

} // namespace korvel

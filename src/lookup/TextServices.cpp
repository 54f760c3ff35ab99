/*
 * Converts EUC-JP text to Shift-JIS, and encodes text as Base64 or as percent escapes.
 * ConvertEucFileToSjis reads the whole file and splits it at CR, LF or CR LF. It passes each line
 * to convertEucLineToSjis, which maps each two-byte character through JisToSjis, and then writes
 * the result back through writeFileAtomic.
 */
#include "TextServices.h"

#include "TextFile.h"

#include <QFile>

namespace korvel {

std::array<quint8, 2> JisToSjis(int row, int cell)
{
    // Two rows share one lead byte, and rows above 0x5E move to the upper lead range. Row 0x21
    // gives (0x22>>1)+0x70 = 0x81, row 0x30 gives 0x18+0x70 = 0x88, and row 0x5F gives 0x30+0xB0 =
    // 0xE0.
    const int first = ((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0);
    // Even rows take trail bytes 0x9F-0xFC and odd rows take the lower range, skipping 0x7F. Row
    // 0x30, cell 0x21 gives 0x9F; row 0x21, cell 0x21 gives 0x40.
    int second;
    if (row % 2 == 0)
        second = cell + 0x7E;
    else
        second = cell < 0x60 ? cell + 0x1F : cell + 0x20;
    return {quint8(first & 0xFF), quint8(second & 0xFF)};
}

QByteArray convertEucLineToSjis(const QByteArray &line)
{
    QByteArray out;
    out.reserve(line.size());
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const quint8 b = quint8(line[i]);
        // ASCII, 0x80 and 0xFF pass through unchanged. An 0x8E at the very end of a line produces
        // no output.
        if (b <= 0x80 || b == 0xFF) {
            out.append(char(b));
        } else if (b == 0x8E) {
            // Single shift: the half-width katakana byte is the same in Shift-JIS.
            if (i + 1 < n)
                out.append(line[++i]);
        } else {
            // Lead byte of a two-byte character; a lead byte at the end of the
            // line pairs with cell 0. The three-byte 0x8F form is not known.
            const quint8 next = (i + 1 < n) ? quint8(line[++i]) : 0;
            // Both bytes drop their high bit to become row and cell, so 0xB0 0xA1 becomes row
            // 0x30, cell 0x21 and then 0x88 0x9F.
            const auto sjis = JisToSjis(b & 0x7F, next & 0x7F);
            out.append(char(sjis[0]));
            out.append(char(sjis[1]));
        }
    }
    return out;
}

bool ConvertEucFileToSjis(const QString &path)
{
    QFile in(path);
    if (!in.exists() || !in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    in.close();

    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 16);
    const qsizetype n = bytes.size();
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = start;
        // A lone CR, a lone LF and CR LF each count as one line end. So "a\nb" becomes
        // "a\r\nb\r\n", and a final line end adds no empty line.
        while (end < n && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        out += convertEucLineToSjis(bytes.mid(start, end - start));
        out += "\r\n";
        if (end < n && bytes[end] == '\r' && end + 1 < n && bytes[end + 1] == '\n')
            end += 2;
        else if (end < n)
            end += 1;
        start = end;
    }

    // The store's atomic write: a write cut short (full disk, size limit)
    // fails and leaves the original file as it was.
    return writeFileAtomic(path, out);
}

QString Base64EncodeText(const QString &text)
{
    if (text.isEmpty())
        return {};
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text)
        bytes.append(char(c.unicode() & 0xFF));
    // Characters above 0xFF keep only their low byte.
    return QString::fromLatin1(bytes.toBase64());
}

QString Base64DecodeText(const QString &text)
{
    QString out;
    // acc gathers 6 bits per character, and a byte is emitted once 8 are pending. Only the low 12
    // bits are ever read, so bits shifted out of the 32-bit value do no harm. For example, "QQ=="
    // gives 16, then 1040 with 12 bits, and 1040>>4 = 65, which is 'A'. Leftover bits are dropped.
    quint32 acc = 0;
    int bits = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        int v;
        if (u >= u'A' && u <= u'Z')
            v = u - u'A';
        else if (u >= u'a' && u <= u'z')
            v = u - u'a' + 26;
        else if (u >= u'0' && u <= u'9')
            v = u - u'0' + 52;
        else if (u == u'+')
            v = 62;
        else if (u == u'/')
            v = 63;
        else if (u == u'=')
            break;
        else
            continue;
        acc = (acc << 6) | quint32(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.append(QChar(char16_t((acc >> bits) & 0xFF)));
        }
    }
    return out;
}

QString PercentEncodeUtf8(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    const QByteArray utf8 = text.toUtf8();
    // Each byte becomes three characters; "a" gives "%61".
    out.reserve(utf8.size() * 3);
    for (char ch : utf8) {
        const quint8 b = quint8(ch);
        out.append(u'%');
        out.append(QLatin1Char(hex[b >> 4]));
        out.append(QLatin1Char(hex[b & 0x0F]));
    }
    return out;
}

} // namespace korvel

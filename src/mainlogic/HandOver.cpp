/*
 * Packs a program path and two parameters into a fixed little-endian record behind a four-byte
 * tag, and reads such records back. The record holds UTF-16 fields at fixed offsets, each cut
 * short and ended by a zero unit. encodeHandOverFull keeps this short form when both parameters
 * fit; otherwise it switches the tag and appends both parameters in full, behind a length.
 * handOverFrameSize tells a reader how many bytes a frame needs, and decodeHandOverFull checks
 * that size before decoding. parseStartCommand turns the two parameters into a start command.
 */
#include "HandOver.h"
#include <QtEndian>

namespace korvel {

namespace {

// Field sizes are in UTF-16 units and offsets in bytes: the path's 255 units end at byte 510,
// where the first parameter's 50 units begin, and those end at 610.
constexpr int kPathUnits = 255;
constexpr int kParamUnits = 50;
constexpr int kParam1Offset = 510;
constexpr int kParam2Offset = 610;

void putText(QByteArray &rec, int offset, int units, const QString &text)
{
    // At most units-1 characters are written, so each field keeps a terminating zero; a surrogate
    // pair split by the cut loses its high half too. Example: a 60-character param1 keeps 49.
    qsizetype n = qMin<qsizetype>(text.size(), units - 1);
    if (n > 0 && n < text.size() && text.at(n - 1).isHighSurrogate())
        --n;
    uchar *p = reinterpret_cast<uchar *>(rec.data()) + offset;
    for (qsizetype i = 0; i < n; ++i)
        qToLittleEndian<quint16>(text.at(i).unicode(), p + 2 * i);
    // The rest of the field is already zero.
}

QString getText(const QByteArray &rec, int offset, int units)
{
    const uchar *p = reinterpret_cast<const uchar *>(rec.constData()) + offset;
    QString s;
    // Reading stops at the first zero unit or at the end of the field, whichever comes first.
    for (int i = 0; i < units; ++i) {
        const quint16 u = qFromLittleEndian<quint16>(p + 2 * i);
        if (u == 0)
            break;
        s.append(QChar(u));
    }
    return s;
}

} // namespace

QByteArray encodeHandOver(const HandOver &h)
{
    QByteArray out(4 + kHandOverBytes, '\0');
    qToLittleEndian<quint32>(kHandOverTag, out.data());
    QByteArray rec(kHandOverBytes, '\0');
    putText(rec, 0, kPathUnits, h.programPath);
    putText(rec, kParam1Offset, kParamUnits, h.param1);
    putText(rec, kParam2Offset, kParamUnits, h.param2);
    out.replace(4, kHandOverBytes, rec);
    return out;
}

std::optional<HandOver> decodeHandOver(const QByteArray &bytes)
{
    if (bytes.size() != 4 + kHandOverBytes)
        return std::nullopt;
    if (qFromLittleEndian<quint32>(bytes.constData()) != kHandOverTag)
        return std::nullopt;
    const QByteArray rec = bytes.mid(4);
    return HandOver{getText(rec, 0, kPathUnits), getText(rec, kParam1Offset, kParamUnits),
                    getText(rec, kParam2Offset, kParamUnits)};
}

namespace {

void putUnits(QByteArray &out, const QString &text)
{
    uchar n[4];
    qToLittleEndian<quint32>(quint32(text.size()), n);
    out.append(reinterpret_cast<const char *>(n), 4);
    for (QChar c : text) {
        uchar u[2];
        qToLittleEndian<quint16>(c.unicode(), u);
        out.append(reinterpret_cast<const char *>(u), 2);
    }
}

// Reads a 32-bit count at pos, then that many UTF-16 units, and advances pos past both. The count
// is compared with half the bytes left, so a huge count fails instead of overflowing the
// multiplication.
bool takeUnits(const QByteArray &in, qsizetype &pos, QString *text)
{
    if (pos + 4 > in.size())
        return false;
    const quint32 n = qFromLittleEndian<quint32>(in.constData() + pos);
    pos += 4;
    if (qsizetype(n) > (in.size() - pos) / 2)
        return false;
    const uchar *p = reinterpret_cast<const uchar *>(in.constData()) + pos;
    text->resize(qsizetype(n));
    for (quint32 i = 0; i < n; ++i)
        (*text)[qsizetype(i)] = QChar(qFromLittleEndian<quint16>(p + 2 * i));
    pos += qsizetype(n) * 2;
    return true;
}

} // namespace

QByteArray encodeHandOverFull(const HandOver &h)
{
    QByteArray out = encodeHandOver(h);
    // Parameters shorter than 50 units fit the fixed record unchanged. A longer one, which putText
    // truncates, makes the long frame: the same record under kHandOverLongTag, then a 32-bit
    // length and both parameters in full.
    if (h.param1.size() < kParamUnits && h.param2.size() < kParamUnits)
        return out;
    qToLittleEndian<quint32>(kHandOverLongTag, out.data());
    QByteArray extra;
    putUnits(extra, h.param1);
    putUnits(extra, h.param2);
    uchar n[4];
    qToLittleEndian<quint32>(quint32(extra.size()), n);
    out.append(reinterpret_cast<const char *>(n), 4);
    out.append(extra);
    return out;
}

qsizetype handOverFrameSize(const QByteArray &bytes)
{
    // -1 means more bytes are needed; 0 means an unknown tag or an implausible length, so the
    // bytes are not a frame.
    if (bytes.size() < 4)
        return -1;
    const quint32 tag = qFromLittleEndian<quint32>(bytes.constData());
    if (tag == kHandOverTag)
        return 4 + kHandOverBytes;
    if (tag != kHandOverLongTag)
        return 0;
    if (bytes.size() < 8 + kHandOverBytes)
        return -1;
    const quint32 extra = qFromLittleEndian<quint32>(bytes.constData() + 4 + kHandOverBytes);
    // Two parameters of a command line: anything near this is not one.
    if (extra > 16u * 1024 * 1024)
        return 0;
    return 8 + kHandOverBytes + qsizetype(extra);
}

std::optional<HandOver> decodeHandOverFull(const QByteArray &bytes)
{
    const qsizetype size = handOverFrameSize(bytes);
    if (size <= 0 || bytes.size() != size)
        return std::nullopt;
    // The record is decoded under the short tag to get the path. For a long frame the truncated
    // parameters are then replaced by the full ones, and any bytes left after them reject the
    // frame.
    QByteArray record = bytes.left(4 + kHandOverBytes);
    qToLittleEndian<quint32>(kHandOverTag, record.data());
    std::optional<HandOver> h = decodeHandOver(record);
    if (!h || qFromLittleEndian<quint32>(bytes.constData()) == kHandOverTag)
        return h;
    const QByteArray extra = bytes.mid(8 + kHandOverBytes);
    qsizetype pos = 0;
    if (!takeUnits(extra, pos, &h->param1) || !takeUnits(extra, pos, &h->param2) || pos != extra.size())
        return std::nullopt;
    return h;
}

StartCommand parseStartCommand(const QString &param1, const QString &param2)
{
    // "/i" in any case means bulk registration with param2. "/f" with "isbn=" in param2 means an
    // ISBN search with every "isbn=" removed, so "isbn=12isbn=34" gives "1234". Anything else
    // returns a default StartCommand.
    if (param1.compare(u"/i", Qt::CaseInsensitive) == 0)
        return {StartCommand::BulkRegistration, param2};
    if (param1.compare(u"/f", Qt::CaseInsensitive) == 0 && param2.contains(u"isbn=")) {
        QString codes = param2;
        codes.remove(QStringLiteral("isbn="));
        return {StartCommand::IsbnSearch, codes};
    }
    return {};
}

} // namespace korvel

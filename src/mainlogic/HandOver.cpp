#include "HandOver.h"
#include <QtEndian>

namespace korvel {

namespace {

constexpr int kPathUnits = 255;
constexpr int kParamUnits = 50;
constexpr int kParam1Offset = 510;
constexpr int kParam2Offset = 610;

void putText(QByteArray &rec, int offset, int units, const QString &text)
{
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

StartCommand parseStartCommand(const QString &param1, const QString &param2)
{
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

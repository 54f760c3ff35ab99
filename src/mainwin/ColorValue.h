#pragma once
// The settings files' colours (0x00BBGGRR values, as the store holds them)
// as the toolkit's colours, converted where a window uses them.
#include <QColor>

namespace korvel {

inline QColor colorFromDelphi(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

inline quint32 colorToDelphi(const QColor &c)
{
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

} // namespace korvel

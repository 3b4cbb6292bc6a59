#pragma once

#include <QColor>

// Colours in the settings files are integers 0x00BBGGRR.
namespace ColourRef {
inline QColor toColor(quint32 ref)
{
    return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
}
inline quint32 fromColor(const QColor &c)
{
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}
} // namespace ColourRef

#pragma once

#include <QLatin1String>
#include <QString>

// A port's state as a port status report gives it and the detail file keeps it
// (PORT_LED_nn): "00" not used, "01" connection closed, "02" connected.
namespace PortState {
enum { Unknown = -1, NotUsed = 0, Closed = 1, Connected = 2 };

// The state of its two hex digits; Unknown for anything else.
inline int fromText(const QString &text)
{
    if (text == QLatin1String("00"))
        return NotUsed;
    if (text == QLatin1String("01"))
        return Closed;
    if (text == QLatin1String("02"))
        return Connected;
    return Unknown;
}

// The state of a port status report's byte, as fromText() gives it for the byte's
// two hex digits.
inline int fromByte(quint8 byte)
{
    return byte <= Connected ? int(byte) : Unknown;
}
} // namespace PortState

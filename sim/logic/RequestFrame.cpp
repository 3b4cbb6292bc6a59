/*
 * Builds and checks the four-byte request frames: 0x02, command, argument, 0x03. parse gives
 * nothing for any other length or framing bytes.
 */
#include "sim/logic/RequestFrame.h"

QByteArray RequestFrame::build(quint8 command, quint8 argument)
{
    QByteArray frame(4, '\0');
    frame[0] = 0x02;
    frame[1] = static_cast<char>(command);
    frame[2] = static_cast<char>(argument);
    frame[3] = 0x03;
    return frame;
}

std::optional<RequestFrame> RequestFrame::parse(const QByteArray &datagram)
{
    if (datagram.size() != 4 || datagram.at(0) != 0x02 || datagram.at(3) != 0x03)
        return std::nullopt;
    return RequestFrame{static_cast<quint8>(datagram.at(1)), static_cast<quint8>(datagram.at(2))};
}

/*
 * Parses a device datagram's fixed header into a DeviceFrame: the MAC from bytes 1 to 6, the
 * command from byte 7, the port from byte 8, a little-endian payload length from bytes 9 and 10,
 * and the payload after the header. It also reads 32-bit little-endian counters out of a payload.
 */
#include "monitor/core/DeviceFrame.h"

#include "monitor/core/Hex.h"
#include "monitor/core/RequestFrame.h"

std::optional<DeviceFrame> DeviceFrame::decode(const QByteArray &datagram)
{
    if (datagram.size() < HeaderSize)
        return std::nullopt;

    DeviceFrame frame;
    frame.mac = Hex::bytesToHex(datagram.mid(1, 6));
    frame.commandByte = quint8(datagram.at(7));
    frame.portByte = quint8(datagram.at(8));
    frame.command = Hex::byteToHex(frame.commandByte);
    frame.port = Hex::byteToHex(frame.portByte);
    // The low byte comes first: bytes 0x10 0x02 give length 0x0210 = 528.
    frame.length = int(quint8(datagram.at(9))) | (int(quint8(datagram.at(10))) << 8);
    // mid stops at the end of the datagram, so the payload can be shorter than the length claims.
    frame.payload = datagram.mid(HeaderSize, frame.length);
    // Device information and port configuration payloads are text kept as Latin-1; any other
    // command's payload is shown as hex.
    if (frame.commandByte == Command::DeviceInfo || frame.commandByte == Command::PortConfiguration)
        frame.payloadText = QString::fromLatin1(frame.payload);
    else
        frame.payloadText = Hex::bytesToHex(frame.payload);
    return frame;
}

std::optional<QString> DeviceFrame::macOf(const QByteArray &datagram)
{
    // Only the MAC is read here, so seven bytes suffice instead of a full header.
    if (datagram.size() < 7)
        return std::nullopt;
    return Hex::bytesToHex(datagram.mid(1, 6));
}

std::optional<quint32> DeviceFrame::counter(const QByteArray &payload, int index)
{
    if (index < 0 || index >= CounterCount)
        return std::nullopt;
    const qsizetype offset = qsizetype(index) * 4;
    if (payload.size() < offset + 4)
        return std::nullopt;
    quint32 value = 0;
    // Counter i occupies four little-endian bytes at offset i × 4; bytes 01 00 00 00 give 1.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | quint8(payload.at(offset + i));
    return value;
}

/*
 * Builds and checks device frames. build lays out the fields described for DeviceFrame. parse
 * accepts a datagram only when its start byte, end byte and stated length all fit, then splits it
 * back into fields.
 */
#include "sim/logic/DeviceFrame.h"

QByteArray DeviceFrame::build(const QByteArray &mac, quint8 command, quint8 port, const QByteArray &payload)
{
    Q_ASSERT(mac.size() == 6);
    Q_ASSERT(payload.size() <= MaxPayload);
    QByteArray frame;
    // The frame is the 11 header bytes, the payload and one ETX byte.
    frame.reserve(HeaderSize + payload.size() + 1);
    frame += Stx;
    frame += mac.left(6);
    frame += static_cast<char>(command);
    frame += static_cast<char>(port);
    // Little-endian length: a 300-byte payload writes 0x2C then 0x01.
    frame += static_cast<char>(payload.size() & 0xFF);
    frame += static_cast<char>((payload.size() >> 8) & 0xFF);
    frame += payload;
    frame += Etx;
    return frame;
}

std::optional<DeviceFrame> DeviceFrame::parse(const QByteArray &datagram)
{
    // The shortest frame is 12 bytes, a header and an ETX with an empty payload.
    if (datagram.size() < HeaderSize + 1 || datagram.at(0) != Stx || datagram.back() != Etx)
        return std::nullopt;
    // Bytes 9 and 10 hold the length, low byte first.
    const int length = static_cast<quint8>(datagram.at(9)) | (static_cast<quint8>(datagram.at(10)) << 8);
    // The size must match exactly: a length of 4 requires a 16-byte datagram, so short or trailing
    // data is refused.
    if (datagram.size() != HeaderSize + length + 1)
        return std::nullopt;
    DeviceFrame frame;
    frame.mac = datagram.mid(1, 6);
    frame.command = static_cast<quint8>(datagram.at(7));
    frame.port = static_cast<quint8>(datagram.at(8));
    frame.payload = datagram.mid(HeaderSize, length);
    return frame;
}

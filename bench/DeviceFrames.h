#pragma once

#include <QByteArray>

// A datagram as a device sends it: STX, the six MAC bytes, command, port, 16-bit
// little-endian length, payload, ETX.
inline QByteArray deviceFrame(const QByteArray &mac, quint8 command, quint8 port, const QByteArray &payload)
{
    QByteArray d;
    d.append(char(0x02));
    d.append(mac);
    d.append(char(command));
    d.append(char(port));
    d.append(char(payload.size() & 0xFF));
    d.append(char(payload.size() >> 8));
    d.append(payload);
    d.append(char(0x03));
    return d;
}

// The MAC of bench device n: 02 CB 00 00 and n in two bytes.
inline QByteArray benchMac(int device)
{
    const char mac[6] = {0x02, char(0xCB), 0x00, 0x00, char(device >> 8), char(device & 0xFF)};
    return QByteArray(mac, 6);
}

// Datagrams as bench device n sends them.
inline QByteArray benchFrame(int device, quint8 command, quint8 port, const QByteArray &payload)
{
    return deviceFrame(benchMac(device), command, port, payload);
}

// A port counters payload: five little-endian 32-bit counters.
inline QByteArray benchCounters(quint32 tx, quint32 rx, quint32 parity, quint32 framing, quint32 overrun)
{
    QByteArray payload;
    for (quint32 v : {tx, rx, parity, framing, overrun})
        for (int shift = 0; shift < 32; shift += 8)
            payload.append(char((v >> shift) & 0xFF));
    return payload;
}

// The device information of a bench device with 16 ports.
inline QByteArray benchDeviceInfo(int device)
{
    return "Ports=16,Model=CB-16000,Firmware_Version=2.4.1,IP=10.0." + QByteArray::number(device / 250) + "."
        + QByteArray::number(device % 250) + ",Name=Line " + QByteArray::number(device) + " \"bench\",Corvanel=127.0.0.1";
}

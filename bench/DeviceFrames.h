#pragma once

#include <QByteArray>

// Datagrams as a device sends them, for the benchmarks: STX, the MAC 02 CB 00 00
// and the device number in two bytes, command, port, 16-bit little-endian length,
// payload, ETX.
inline QByteArray benchFrame(int device, quint8 command, quint8 port, const QByteArray &payload)
{
    QByteArray d;
    d.append(char(0x02));
    d.append("\x02\xCB\x00\x00", 4);
    d.append(char(device >> 8));
    d.append(char(device & 0xFF));
    d.append(char(command));
    d.append(char(port));
    d.append(char(payload.size() & 0xFF));
    d.append(char(payload.size() >> 8));
    d.append(payload);
    d.append(char(0x03));
    return d;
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

/*
 * Accumulates the firmware XOR checksum byte by byte. The running count sets each byte's shift, so
 * one object fed in pieces gives the same value as of() over the whole file.
 */
#include "tool/protocol/FirmwareChecksum.h"

void FirmwareChecksum::add(quint8 byte)
{
    m_value ^= quint32(byte) << (m_count % 24);
    ++m_count;
}

void FirmwareChecksum::add(const QByteArray &bytes)
{
    for (const char b : bytes)
        add(quint8(b));
}

quint32 FirmwareChecksum::of(const QByteArray &bytes)
{
    FirmwareChecksum sum;
    sum.add(bytes);
    return sum.value();
}

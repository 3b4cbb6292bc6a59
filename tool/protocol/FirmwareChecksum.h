#pragma once

#include <QByteArray>
#include <QtGlobal>

// The firmware checksum of a block or a whole file: starting from 0xFFFFFFFF, each
// byte at index k is XORed in shifted left by (k mod 24) bits. Written as its
// unsigned decimal form.
class FirmwareChecksum {
public:
    void add(quint8 byte);
    void add(const QByteArray &bytes);
    quint32 value() const { return m_value; }
    qint64 count() const { return m_count; }

    static quint32 of(const QByteArray &bytes);

private:
    quint32 m_value = 0xFFFFFFFFu;
    qint64 m_count = 0;
};

/*
 * Converts between bytes and upper-case hexadecimal text, and reads hexadecimal numbers.
 * bytesToHex also fills the 256-entry table that byteToHex hands out. The two parsers accept
 * digits of either case: hexToBytes through digitValue, hexToInt after upper-casing.
 */
#include "monitor/core/Hex.h"

#include <array>
#include <limits>

HexError::HexError()
    : std::runtime_error("No Hex-Number")
{
}

namespace Hex {

namespace {
// The value 0 to 15 of a digit of either case; -1 for any other character, which ends hexToBytes.
int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}
} // namespace

namespace {
const char UpperDigits[] = "0123456789ABCDEF";
} // namespace

QString bytesToHex(const QByteArray &bytes)
{
    // Every datagram's MAC, command, port and payload come through here: one
    // allocation, no intermediate texts.
    QString out(bytes.size() * 2, Qt::Uninitialized);
    QChar *to = out.data();
    for (const char byte : bytes) {
        const quint8 b = quint8(byte);
        *to++ = QLatin1Char(UpperDigits[b >> 4]);
        *to++ = QLatin1Char(UpperDigits[b & 0x0F]);
    }
    return out;
}

const QString &byteToHex(quint8 byte)
{
    // Built on the first call only; every later call returns a reference into the same table.
    static const auto texts = [] {
        std::array<QString, 256> all;
        for (int b = 0; b < 256; ++b)
            all[size_t(b)] = bytesToHex(QByteArray(1, char(b)));
        return all;
    }();
    return texts[byte];
}

QByteArray hexToBytes(const QString &text)
{
    QByteArray result;
    result.reserve(text.size() / 2);
    // The test i + 1 < size leaves out an odd last digit, so "414" reads as the single byte 0x41.
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const int high = digitValue(text.at(i));
        const int low = digitValue(text.at(i + 1));
        if (high < 0 || low < 0)
            break;
        const char byte = char(high * 16 + low);
        if (byte == 0)
            break; // the result ends before its first zero byte
        result.append(byte);
    }
    if (result.isEmpty())
        result.append('\0');
    return result;
}

quint64 hexToInt(const QString &text)
{
    const QString upper = text.toUpper();
    if (upper.isEmpty())
        throw HexError();
    quint64 value = 0;
    for (const QChar c : upper) {
        const char16_t u = c.unicode();
        int digit;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        else
            throw HexError();
        // One more shift would push set bits past 64 bits. Leading zeros keep the value at 0 and
        // never throw, so only a seventeenth significant digit does.
        if (value > (std::numeric_limits<quint64>::max() >> 4))
            throw HexError();
        value = (value << 4) | quint64(digit);
    }
    return value;
}

} // namespace Hex

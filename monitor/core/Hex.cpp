#include "monitor/core/Hex.h"

#include <limits>

HexError::HexError()
    : std::runtime_error("No Hex-Number")
{
}

namespace Hex {

namespace {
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

QString bytesToHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QByteArray hexToBytes(const QString &text)
{
    QByteArray result;
    result.reserve(text.size() / 2);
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
        if (value > (std::numeric_limits<quint64>::max() >> 4))
            throw HexError();
        value = (value << 4) | quint64(digit);
    }
    return value;
}

} // namespace Hex

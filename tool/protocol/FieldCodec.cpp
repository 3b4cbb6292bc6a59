/*
 * Turns device message fields into bytes and back: MAC addresses, IPv4 addresses, little-endian
 * 16-bit numbers, decimal integers, fixed-width names, port aliases, ASCII fields and firmware
 * decimal fields. Builders take the operator's text and throw CodecError when it is not the number
 * or size a field needs. Readers take slices of records the caller has already length-checked.
 * Many paths end in padded, which fixes the field width, and the file-local helpers allDigits,
 * significantDigits and isHexPair do the character checks that parseInteger, isValidIp and the MAC
 * functions rely on.
 */
#include "tool/protocol/FieldCodec.h"

#include "common/TextCodec.h"
#include "tool/protocol/CodecError.h"
#include "tool/protocol/ToolProtocol.h"

#include <QStringList>

namespace {
// An empty text is not digits, so parseInteger and isValidIp reject an empty part such as the one
// in "1..2.3".
bool allDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// The digits that carry the value: leading zeros removed, "0" kept for zero.
QString significantDigits(const QString &digits)
{
    int first = 0;
    // Stops one short of the end so an all-zero text keeps its last digit: "000" gives "0", "007"
    // gives "7".
    while (first < digits.size() - 1 && digits[first] == u'0')
        ++first;
    return digits.mid(first);
}

bool isHexPair(const QString &pair)
{
    static const QString hex = QStringLiteral("0123456789abcdefABCDEF");
    return pair.size() == 2 && hex.contains(pair[0]) && hex.contains(pair[1]);
}
} // namespace

QString FieldCodec::macToText(const QByteArray &sixBytes)
{
    Q_ASSERT(sixBytes.size() == ToolProtocol::MacSize);
    // toHex('-') writes lower-case pairs joined by dashes, and toUpper then gives e.g.
    // "0A-1B-2C-3D-4E-5F".
    return QString::fromLatin1(sixBytes.toHex('-').toUpper());
}

QByteArray FieldCodec::macFromText(const QString &text)
{
    QByteArray mac;
    for (int i = 0; i < ToolProtocol::MacSize; ++i) {
        // Only the pairs at positions 0, 3, 6, 9, 12 and 15 are read, and the characters between
        // them are not checked. A text shorter than 17 characters yields a short pair, which fails
        // isHexPair.
        const QString pair = text.mid(i * 3, 2);
        if (!isHexPair(pair))
            throw CodecError::notAnInteger(pair);
        mac.append(char(pair.toUInt(nullptr, 16)));
    }
    return mac;
}

std::optional<QString> FieldCodec::normaliseMacText(const QString &typed)
{
    QString digits = typed;
    // A 17-character text must use one separator throughout. Its character at position 2 sets it,
    // and positions 5, 8, 11 and 14 must match it. Any other length is taken as bare digits.
    if (typed.size() == 17) {
        const QChar separator = typed[2];
        if (separator != u'-' && separator != u':')
            return std::nullopt;
        for (int i = 2; i < 17; i += 3) {
            if (typed[i] != separator)
                return std::nullopt;
        }
        digits.remove(separator);
    }
    if (digits.size() != 12)
        return std::nullopt;
    for (int i = 0; i < 12; i += 2) {
        if (!isHexPair(digits.mid(i, 2)))
            return std::nullopt;
    }
    // Goes through the bytes so that "aa:bb:cc:dd:ee:ff" and "AABBCCDDEEFF" both come back as
    // "AA-BB-CC-DD-EE-FF".
    return macToText(QByteArray::fromHex(digits.toLatin1()));
}

QString FieldCodec::ipToText(const QByteArray &fourBytes)
{
    Q_ASSERT(fourBytes.size() == 4);
    return QStringLiteral("%1.%2.%3.%4")
        .arg(quint8(fourBytes[0]))
        .arg(quint8(fourBytes[1]))
        .arg(quint8(fourBytes[2]))
        .arg(quint8(fourBytes[3]));
}

QByteArray FieldCodec::ipFromText(const QString &text)
{
    const QStringList parts = text.split('.');
    // Anything after the fourth part would be lost silently: refuse it as a whole.
    if (parts.size() > 4)
        throw CodecError::notAnInteger(text);
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes.append(char(parseInteger(i < parts.size() ? parts[i] : QString()) & 0xFF));
    return bytes;
}

bool FieldCodec::isValidIp(const QString &text)
{
    const QStringList parts = text.split('.');
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        if (!allDigits(part))
            return false;
        const QString digits = significantDigits(part);
        // The length test comes before toInt so a long digit run cannot overflow. Leading zeros
        // are dropped first, so "0255" passes and "256" fails.
        if (digits.size() > 3 || digits.toInt() > 255)
            return false;
    }
    return true;
}

QString FieldCodec::plainIp(const QString &text)
{
    if (!isValidIp(text))
        return text;
    QStringList parts = text.split('.');
    for (QString &part : parts)
        part = significantDigits(part);
    return parts.join('.');
}

QByteArray FieldCodec::u16Bytes(quint32 value)
{
    QByteArray bytes;
    bytes.append(char(value & 0xFF));
    bytes.append(char((value >> 8) & 0xFF));
    return bytes;
}

quint16 FieldCodec::u16At(const QByteArray &bytes, int offset)
{
    Q_ASSERT(offset >= 0 && offset + 2 <= bytes.size());
    // Low byte first: bytes 0x34 then 0x12 give 0x1234.
    return quint16(quint8(bytes[offset]) | (quint8(bytes[offset + 1]) << 8));
}

QByteArray FieldCodec::u16FromText(const QString &text)
{
    return u16Bytes(quint32(parseInteger(text)));
}

qint64 FieldCodec::parseInteger(const QString &text)
{
    QString digits = text;
    if (digits.startsWith(u'-') || digits.startsWith(u'+'))
        digits.remove(0, 1);
    // The range of a 32-bit integer, as a conversion of the operator's text allows.
    bool ok = allDigits(digits) && significantDigits(digits).size() <= 10;
    qint64 value = ok ? significantDigits(digits).toLongLong(&ok, 10) : 0;
    // The sign is read from the original text, because it was stripped from digits. "+5" gives 5
    // and "-0" gives 0.
    if (text.startsWith(u'-'))
        value = -value;
    // "-2147483648" passes; "2147483648" and "99999999999" throw, as do "", "-" and "1.5".
    if (!ok || value > 2147483647LL || value < -2147483648LL)
        throw CodecError::notAnInteger(text);
    return value;
}

QByteArray FieldCodec::nameBytes(const QString &name)
{
    const QByteArray bytes = name.toUtf8();
    if (bytes.size() > ToolProtocol::NameSize)
        throw CodecError::tooLong(QStringLiteral("Device Name"), bytes.size(), ToolProtocol::NameSize);
    return padded(bytes, ToolProtocol::NameSize);
}

QString FieldCodec::announcedName(const QByteArray &field)
{
    const int nul = field.indexOf('\0');
    if (nul >= 0) {
        const auto text = TextCodec::decodeUtf8Strict(field.left(nul));
        if (text && !text->isEmpty())
            return *text;
    }
    // When the bytes before the first NUL are empty or not strict UTF-8, 1 to 3 trailing bytes are
    // dropped in turn until the rest decodes, which removes a cut multi-byte character. The first
    // decodable, non-empty cut wins.
    for (int cut = 1; cut <= 3 && cut <= field.size(); ++cut) {
        const auto text = TextCodec::decodeUtf8Strict(field.left(field.size() - cut));
        if (text && !text->isEmpty()) {
            // The decoded text can still hold a U+0000, from a NUL placed after invalid bytes, so
            // it is cut there.
            const int end = text->indexOf(QChar(0));
            return end < 0 ? *text : text->left(end);
        }
    }
    return {};
}

QString FieldCodec::recordName(const QByteArray &field)
{
    const int nul = field.indexOf('\0');
    return TextCodec::decodeDeviceName(nul < 0 ? field : field.left(nul));
}

QString FieldCodec::aliasText(const QByteArray &field)
{
    QByteArray bytes = field;
    // Only trailing 0x00 bytes are removed; a 0x00 inside the alias stays, so writing it back
    // restores the same bytes.
    while (!bytes.isEmpty() && bytes.back() == '\0')
        bytes.chop(1);
    return TextCodec::decodeKeepingBytes(bytes);
}

QByteArray FieldCodec::aliasRawBytes(const QString &alias)
{
    const auto bytes = TextCodec::encodeKeepingBytes(alias);
    if (!bytes)
        throw CodecError(QStringLiteral("The port alias holds a character that cannot be written"));
    return *bytes;
}

QByteArray FieldCodec::aliasBytes(const QString &alias)
{
    const QByteArray bytes = aliasRawBytes(alias);
    if (bytes.size() > ToolProtocol::AliasSize)
        throw CodecError::tooLong(QStringLiteral("Port Alias"), bytes.size(), ToolProtocol::AliasSize);
    return padded(bytes, ToolProtocol::AliasSize);
}

bool FieldCodec::aliasIsText(const QString &alias)
{
    return !TextCodec::holdsLoneSurrogate(alias);
}

QString FieldCodec::asciiText(const QByteArray &field)
{
    const int nul = field.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? field : field.left(nul));
}

QByteArray FieldCodec::asciiBytes(const QString &text, int width)
{
    // The text is converted with toLatin1 and then padded or cut to width.
    return padded(text.toLatin1(), width);
}

QByteArray FieldCodec::firmwareDecimal(quint64 value, int width)
{
    const QByteArray digits = QByteArray::number(value);
    Q_ASSERT(digits.size() <= width);
    return padded(digits, width);
}

std::optional<quint64> FieldCodec::firmwareDecimalValue(const QByteArray &field)
{
    const int nul = field.indexOf('\0');
    const QString digits = QString::fromLatin1(nul < 0 ? field : field.left(nul));
    // 19 digits always fit a quint64, since 10^19 - 1 is below 2^64, so toULongLong cannot
    // overflow here.
    if (!allDigits(digits) || digits.size() > 19)
        return std::nullopt;
    return digits.toULongLong();
}

QByteArray FieldCodec::padded(const QByteArray &bytes, int width)
{
    // Cutting first keeps the padding count at zero or more, so the result is always exactly width
    // bytes.
    QByteArray out = bytes.left(width);
    out.append(QByteArray(width - out.size(), '\0'));
    return out;
}

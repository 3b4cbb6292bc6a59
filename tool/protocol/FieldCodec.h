#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Field encodings shared by every tool message. Builders throw CodecError with the
// operator's message when a text is not the number a field needs; readers are given
// whole, length-checked records and read only inside them.
class FieldCodec {
public:
    // MAC: six bytes; as text six upper-case hex pairs joined by "-".
    static QString macToText(const QByteArray &sixBytes);
    // The pairs at text positions 0, 3, 6, 9, 12 and 15; throws on a pair that is not hex.
    static QByteArray macFromText(const QString &text);
    // A MAC text an operator typed: 12 hex digits, optionally in pairs joined by "-" or ":".
    static std::optional<QString> normaliseMacText(const QString &typed);

    // IPv4: four bytes, first octet first; as text "%d.%d.%d.%d".
    static QString ipToText(const QByteArray &fourBytes);
    // Four decimal parts, each written as its low 8 bits; throws on a part that is not a number.
    static QByteArray ipFromText(const QString &text);
    // Exactly four parts, each a whole number 0 to 255.
    static bool isValidIp(const QString &text);
    // A valid address in plain dotted form, without leading zeros: "010.000.000.077"
    // becomes "10.0.0.77" (as sent), which arp, telnet and browsers would otherwise
    // read as octal (8.0.0.63). Text that fails isValidIp comes back unchanged.
    static QString plainIp(const QString &text);

    // 16-bit numbers travel low byte first; larger values as their low 16 bits.
    static QByteArray u16Bytes(quint32 value);
    static quint16 u16At(const QByteArray &bytes, int offset);
    // A number typed as text, as a 16-bit field; throws when it is not a number.
    static QByteArray u16FromText(const QString &text);

    // A decimal integer (optional sign); throws "'text' is not a valid integer value".
    static qint64 parseInteger(const QString &text);

    // Device name: UTF-8, 0x00-padded to 32 bytes. A longer name is refused (CodecError
    // "Device Name is 33 bytes long in UTF-8; at most 32 bytes fit"): cut, it would lose
    // its end, or half a character that makes the whole name unreadable.
    static QByteArray nameBytes(const QString &name);
    // The name of a device announcement: the bytes before the first 0x00; when those are
    // empty or not UTF-8, the whole field without its last 1, 2 or 3 bytes (only 31, 30 and
    // 29 bytes when the field holds no 0x00), the text ending at its first NUL.
    static QString announcedName(const QByteArray &field);
    // The name of a network record: the bytes before the first 0x00, decoded; when they
    // are not UTF-8, without their last 1, 2 or 3 bytes, so that a name an older tool cut
    // inside a character shows (and is written back) without that character instead of
    // as nothing.
    static QString recordName(const QByteArray &field);

    // Port alias: 16 bytes that go back to the device exactly as it holds them. As text:
    // the field without its 0x00 padding, UTF-8 decoded, each byte that is not UTF-8 kept
    // as the lone surrogate U+DC00 + byte (TextCodec::decodeKeepingBytes), so an alias
    // read and written again is the same bytes.
    static QString aliasText(const QByteArray &field);
    // The bytes an alias text stands for (the inverse of aliasText), without padding;
    // throws CodecError for a lone surrogate that stands for no byte.
    static QByteArray aliasRawBytes(const QString &alias);
    // The same, 0x00-padded to 16 bytes; a longer alias is refused (CodecError "Port Alias
    // is 21 bytes long; at most 16 bytes fit").
    static QByteArray aliasBytes(const QString &alias);
    // Whether the alias is plain text (its bytes are valid UTF-8).
    static bool aliasIsText(const QString &alias);

    // Fixed-width ASCII (version, model), up to the first 0x00.
    static QString asciiText(const QByteArray &field);
    static QByteArray asciiBytes(const QString &text, int width);

    // Firmware decimal field: ASCII digits, left-aligned, 0x00-padded to the width.
    static QByteArray firmwareDecimal(quint64 value, int width);
    // The digits before the first 0x00; no value when they are missing or not all digits.
    static std::optional<quint64> firmwareDecimalValue(const QByteArray &field);

    // Pads with 0x00 or cuts to exactly `width` bytes.
    static QByteArray padded(const QByteArray &bytes, int width);
};

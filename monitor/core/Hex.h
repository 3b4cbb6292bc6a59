#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

// Raised by Hex::hexToInt on any character that is not a hexadecimal digit.
class HexError : public std::runtime_error {
public:
    HexError();
};

// The three hexadecimal helpers through which frames become text and back.
namespace Hex {

using HexError = ::HexError;

// Two upper-case hexadecimal digits per byte, in order.
QString bytesToHex(const QByteArray &bytes);
// The two digits of one byte, made once and shared (no allocation per use).
const QString &byteToHex(quint8 byte);

// Hexadecimal digit pairs (either case) to bytes. Conversion stops at the first
// pair that is not two hexadecimal digits (an odd last digit included). The result
// ends before its first zero byte; an empty result becomes the single byte 0x00,
// so "00" and "" both give 00.
QByteArray hexToBytes(const QString &text);

// Upper-cases the text and reads it as a hexadecimal number, most significant digit
// first. Throws HexError ("No Hex-Number") on an empty text, on any character other
// than 0-9 and A-F, and on a number too large for 64 bits.
quint64 hexToInt(const QString &text);

} // namespace Hex

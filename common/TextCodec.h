#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Conversions between bytes from the network and text. Texts are UTF-8 throughout.
namespace TextCodec {

// Strict UTF-8 decode: an invalid sequence gives no result.
std::optional<QString> decodeUtf8Strict(const QByteArray &bytes);

// Decodes a device name. When the whole does not decode (or decodes to nothing),
// tries again without the last byte, then two, then three, and keeps the first
// non-empty result, so a name cut inside a multi-byte character still shows.
QString decodeDeviceName(const QByteArray &bytes);

// Bytes taken as 8-bit text: each byte as the character of the same code.
// Used where a payload is handled as text before its fields are decoded.
QString latin1(const QByteArray &bytes);

// Bytes from a device as they go into a log: valid UTF-8 stays readable; control
// characters and the hidden direction marks of VisibleText become visible escapes
// ("\r", "\n", "\t", "\x00", "\u0085", "\u202E"), bytes that are not UTF-8 become
// "\xNN", and a backslash is doubled, so no text from the network can start a line
// of its own, turn one around or pass for an escape.
QString escapeForLog(const QByteArray &bytes);
// The escapes of control characters alone, for text already decoded; backslashes
// stay as they are, so text escaped once is not escaped again.
QString escapeControlCharacters(const QString &text);
// The same with the hidden direction marks too: every line of a log. Text that
// needs no escape comes back shared, not copied; escaping twice changes nothing.
QString escapeLogLine(const QString &text);
// Whether escapeControlCharacters() would change the text.
bool holdsControlCharacter(const QString &text);
// Appends escapeLogLine(line) as UTF-8 to `out`. A line of printable ASCII, the
// usual one, is checked and copied in one pass, byte by byte.
void appendLogLineUtf8(QByteArray &out, const QString &line);

// Bytes that must come back unchanged, although they are meant as UTF-8 text (a field
// a device holds): valid UTF-8 decodes as usual, and each byte that is not part of a
// valid sequence becomes the lone surrogate U+DC00 + byte (U+DC80 to U+DCFF), which
// no valid UTF-8 produces. encodeKeepingBytes() gives back exactly the bytes.
QString decodeKeepingBytes(const QByteArray &bytes);
// UTF-8 of the text, each lone surrogate U+DC80..U+DCFF written as its byte; nothing
// when the text holds another lone surrogate, which stands for no bytes.
std::optional<QByteArray> encodeKeepingBytes(const QString &text);
// Whether the text holds a lone surrogate (a kept byte that is not UTF-8, or worse).
bool holdsLoneSurrogate(const QString &text);

} // namespace TextCodec

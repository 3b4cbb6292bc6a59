/*
 * Turns bytes from devices into text in three ways: a strict UTF-8 decode, a decode that keeps
 * each stray byte as a lone surrogate so encodeKeepingBytes() can give the bytes back, and
 * escaping for logs. A hand-written UTF-8 scanner (sequenceLength() driven by forEachSequence())
 * feeds escapeForLog() and decodeKeepingBytes(). It hands over either one well-formed code point
 * or one bad byte at a time. The QString-side escapers share firstEscaped() and
 * escapeCharacters(), which never ask the rule about printable ASCII. appendCodePoint() is the one
 * place that picks the form of an escape.
 */
#include "common/TextCodec.h"

#include "common/VisibleText.h"

#include <QStringDecoder>

namespace TextCodec {

std::optional<QString> decodeUtf8Strict(const QByteArray &bytes)
{
    // Stateless also makes a sequence cut at the end of the input an error instead of state held
    // for a later call, which decodeDeviceName() relies on.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString decodeDeviceName(const QByteArray &bytes)
{
    // Example: "ab" followed by E2 82, a three-byte character cut after two bytes. cut 0 and cut 1
    // still end inside it and fail, and cut 2 gives "ab". The bound on bytes.size() keeps left()
    // from a negative length. Empty input tries only cut 0, whose empty result is refused, so it
    // returns an empty string.
    for (int cut = 0; cut <= 3 && cut <= bytes.size(); ++cut) {
        const auto text = decodeUtf8Strict(bytes.left(bytes.size() - cut));
        if (text && !text->isEmpty())
            return *text;
    }
    return {};
}

QString latin1(const QByteArray &bytes) { return QString::fromLatin1(bytes); }

namespace {

const char HexDigits[] = "0123456789ABCDEF";

// High nibble first, in uppercase hex: 0x1B gives "\x1B".
void appendByteEscape(QString &out, quint8 byte)
{
    out += QLatin1String("\\x");
    out += QLatin1Char(HexDigits[byte >> 4]);
    out += QLatin1Char(HexDigits[byte & 0x0F]);
}

// Characters that end or disturb a line in a log viewer: C0 controls, DEL, C1
// controls and the Unicode line and paragraph separators.
bool isControl(char32_t c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// In a log, a mark that turns the rest of the line around is as bad as a line break.
bool needsEscapeInLog(char32_t c) { return isControl(c) || VisibleText::isHiddenMark(c); }

void appendCodePoint(QString &out, char32_t c)
{
    // fromUcs4 of one code point gives a surrogate pair for code points above U+FFFF.
    if (!needsEscapeInLog(c)) {
        out += QString::fromUcs4(&c, 1);
        return;
    }
    switch (c) {
    case '\r':
        out += QLatin1String("\\r");
        return;
    case '\n':
        out += QLatin1String("\\n");
        return;
    case '\t':
        out += QLatin1String("\\t");
        return;
    default:
        break;
    }
    if (c < 0x80)
        appendByteEscape(out, quint8(c));
    else
        out += QLatin1String("\\u") + QStringLiteral("%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
}

// The length of the well-formed UTF-8 sequence at `i`, or 0 when the byte there
// does not begin one (overlong forms, surrogates and values past U+10FFFF included).
int sequenceLength(const QByteArray &bytes, qsizetype i, char32_t &codePoint)
{
    const auto at = [&](qsizetype k) { return quint8(bytes.at(k)); };
    const quint8 b0 = at(i);
    int length = 0;
    char32_t min = 0;
    // The lead byte picks the length and its payload bits. `min` is the smallest code point that
    // needs that length, so a shorter form written long is refused. 0xC0, 0xC1, 0xF5..0xFF and
    // lone continuation bytes 0x80..0xBF start nothing.
    if (b0 < 0x80) {
        codePoint = b0;
        return 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        codePoint = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        codePoint = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        codePoint = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut by the end of the buffer is refused, and its bytes are then reported one by
    // one as bad.
    if (i + length > bytes.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        const quint8 b = at(i + k);
        if ((b & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (b & 0x3F);
    }
    // Examples: E0 80 80 decodes to 0, below 0x800, so it is overlong. ED A0 80 is the surrogate
    // 0xD800. F4 90 80 80 is 0x110000.
    if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

// Walks UTF-8: each well-formed character to `character`, each other byte to `badByte`.
template <typename Character, typename BadByte>
void forEachSequence(const QByteArray &bytes, Character character, BadByte badByte)
{
    qsizetype i = 0;
    while (i < bytes.size()) {
        char32_t c = 0;
        const int length = sequenceLength(bytes, i, c);
        // Only the first byte of a bad sequence is consumed, so scanning resumes at the next byte.
        // For C3 28, C3 is reported bad and 28 comes out as "(".
        if (length == 0) {
            badByte(quint8(bytes.at(i)));
            ++i;
            continue;
        }
        character(c);
        i += length;
    }
}

} // namespace

QString escapeForLog(const QByteArray &bytes)
{
    QString out;
    // One character per byte is only a first guess; escapes make the text longer.
    out.reserve(bytes.size());
    forEachSequence(
        bytes,
        [&](char32_t c) {
            // Only this raw-bytes path doubles the backslash. A device name holding "\x41" thus
            // cannot pass for an escape, while escapeCharacters() leaves backslashes alone.
            if (c == '\\')
                out += QLatin1String("\\\\");
            else
                appendCodePoint(out, c);
        },
        [&](quint8 byte) { appendByteEscape(out, byte); });
    return out;
}

QString decodeKeepingBytes(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    forEachSequence(
        bytes, [&](char32_t c) { out += QString::fromUcs4(&c, 1); },
        [&](quint8 byte) { out += QChar(char16_t(0xDC00 + byte)); });
    return out;
}

std::optional<QByteArray> encodeKeepingBytes(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A valid surrogate pair is one character outside the BMP and becomes four UTF-8 bytes.
        // Round trip example: bytes 41 FF decode to "A" U+DCFF and encode back to 41 FF.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += text.mid(i, 2).toUtf8();
            ++i;
        } else if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF) {
            out += char(c.unicode() - 0xDC00);
        } else if (c.isSurrogate()) {
            return std::nullopt;
        } else {
            out += QString(c).toUtf8();
        }
    }
    return out;
}

bool holdsLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Well-formed pairs are skipped two units at a time. Every other surrogate unit, kept
        // bytes included, counts.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

namespace {
// Printable ASCII is never escaped, whatever the rule: most text is nothing else,
// so the rule itself is asked only about the other characters.
bool isPrintableAscii(char16_t c) { return c >= 0x20 && c < 0x7F; }

// Index of the first UTF-16 unit that needs an escape, or -1. The rule gets single units, so a
// surrogate half never matches isControl() or a hidden mark.
template <typename Escaped>
qsizetype firstEscaped(const QString &text, Escaped escaped)
{
    const QChar *const data = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        if (!isPrintableAscii(c) && escaped(c))
            return i;
    }
    return -1;
}

template <typename Escaped>
QString escapeCharacters(const QString &text, Escaped escaped)
{
    const qsizetype first = firstEscaped(text, escaped);
    if (first < 0)
        return text;
    QString out;
    out.reserve(text.size() + 8);
    // The prefix before the first escape is copied in one append.
    out.append(text.constData(), first);
    for (qsizetype i = first; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (escaped(c.unicode()))
            appendCodePoint(out, c.unicode());
        else
            out += c; // surrogate halves of a character outside the BMP stay together
    }
    return out;
}
} // namespace

bool holdsControlCharacter(const QString &text) { return firstEscaped(text, isControl) >= 0; }

QString escapeControlCharacters(const QString &text) { return escapeCharacters(text, isControl); }

QString escapeLogLine(const QString &text) { return escapeCharacters(text, needsEscapeInLog); }

// Fast path: out grows by one byte per UTF-16 unit, and each printable ASCII unit is written as
// that same byte, which is both its UTF-8 and its escapeLogLine() form.
void appendLogLineUtf8(QByteArray &out, const QString &line)
{
    const qsizetype at = out.size();
    const qsizetype size = line.size();
    out.resize(at + size);
    char *to = out.data() + at;
    const QChar *const from = line.constData();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = from[i].unicode();
        if (!isPrintableAscii(c)) {
            // At the first other unit the bytes written so far are dropped and the whole line goes
            // through escapeLogLine(). Any non-ASCII character, even one needing no escape, takes
            // this slower path.
            out.truncate(at);
            out += escapeLogLine(line).toUtf8();
            return;
        }
        to[i] = char(c);
    }
}

} // namespace TextCodec

/*
 * Turns UTF-16 text from devices into UTF-8 for pages and JSON. forEachCodePoint joins surrogate
 * pairs and turns lone surrogates into U+FFFD. Each caller then handles one code point at a time:
 * visible escapes hidden characters, appendHtml also turns the five HTML-special characters into
 * entities, and appendJson writes JSON escapes. Output is built byte by byte through appendUtf8 or
 * plain ASCII escapes, with no codec.
 */
#include "monitor/ops/WebText.h"

#include "common/VisibleText.h"

namespace {

const char HexDigits[] = "0123456789ABCDEF";

// Standard UTF-8 encoding by range. For U+00E9, 0xE9 is below 0x800, so the bytes are 0xC0|0x03 =
// 0xC3 and 0x80|0x29 = 0xA9.
void appendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xF0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3F)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

void appendHex(QByteArray &out, char32_t c, int digits)
{
    // Writes exactly digits hex digits, highest nibble first; for 0x1B with 2 digits it gives
    // "1B".
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.append(HexDigits[(c >> shift) & 0xF]);
}

// Calls `each` with every code point of the text; a lone surrogate gives U+FFFD.
template <typename Each>
void forEachCodePoint(QStringView text, Each each)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        // Outside the surrogate range, so the unit is a code point by itself.
        if (u < 0xD800 || u > 0xDFFF) {
            each(char32_t(u));
        } else if (u <= 0xDBFF && i + 1 < n && text[i + 1].isLowSurrogate()) {
            each(QChar::surrogateToUcs4(u, text[i + 1].unicode()));
            ++i;
        } else {
            // A lone low surrogate, or a high one at the end or without a low one after it.
            each(char32_t(0xFFFD));
        }
    }
}

// The visible escape of a hidden character, as UTF-8.
void appendEscape(QByteArray &out, char32_t c)
{
    switch (c) {
    case '\r':
        out.append("\\r");
        return;
    case '\n':
        out.append("\\n");
        return;
    case '\t':
        out.append("\\t");
        return;
    default:
        break;
    }
    if (c < 0x80) {
        out.append("\\x");
        appendHex(out, c, 2);
    } else {
        out.append("\\u");
        appendHex(out, c, 4);
    }
}

} // namespace

namespace WebText {

bool isHidden(char32_t c)
{
    // C0 below 0x20, DEL, C1 from 0x80 to 0x9F, the two separators U+2028 and U+2029, plus
    // VisibleText's marks.
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || VisibleText::isHiddenMark(c);
}

QString visible(QStringView text)
{
    QByteArray utf8;
    utf8.reserve(text.size() + 8);
    forEachCodePoint(text, [&utf8](char32_t c) {
        if (isHidden(c))
            appendEscape(utf8, c);
        else
            appendUtf8(utf8, c);
    });
    // The bytes come only from appendUtf8 and ASCII escapes, so they form valid UTF-8 for
    // fromUtf8.
    return QString::fromUtf8(utf8);
}

void appendHtml(QByteArray &out, QStringView text)
{
    forEachCodePoint(text, [&out](char32_t c) {
        // The special characters are checked before isHidden; none of the five is hidden, so the
        // order changes nothing for them.
        switch (c) {
        case '&':
            out.append("&amp;");
            return;
        case '<':
            out.append("&lt;");
            return;
        case '>':
            out.append("&gt;");
            return;
        case '"':
            out.append("&quot;");
            return;
        case '\'':
            out.append("&#39;");
            return;
        default:
            break;
        }
        if (isHidden(c))
            appendEscape(out, c);
        else
            appendUtf8(out, c);
    });
}

QByteArray html(QStringView text)
{
    QByteArray out;
    out.reserve(text.size() + 8);
    appendHtml(out, text);
    return out;
}

void appendJson(QByteArray &out, QStringView text)
{
    out.append('"');
    forEachCodePoint(text, [&out](char32_t c) {
        switch (c) {
        case '"':
            out.append("\\\"");
            return;
        case '\\':
            out.append("\\\\");
            return;
        case '\n':
            out.append("\\n");
            return;
        case '\r':
            out.append("\\r");
            return;
        case '\t':
            out.append("\\t");
            return;
        case '<':
        case '>':
        case '&':
            out.append("\\u00");
            appendHex(out, c, 2);
            return;
        default:
            break;
        }
        if (isHidden(c)) {
            out.append("\\u");
            appendHex(out, c, 4);
        } else {
            appendUtf8(out, c);
        }
    });
    out.append('"');
}

} // namespace WebText

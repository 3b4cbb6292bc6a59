/*
 * Recognises the invisible direction and byte-order marks and rewrites them as visible "<U+XXXX>"
 * text for windows.
 */
#include "common/VisibleText.h"

namespace VisibleText {

bool isHiddenMark(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)
        || c == 0xFEFF;
}

QString show(const QString &text)
{
    qsizetype first = 0;
    // Text without a mark is returned as it is, and no new string is built.
    while (first < text.size() && !isHiddenMark(text.at(first).unicode()))
        ++first;
    if (first == text.size())
        return text;
    QString out = text.left(first);
    for (qsizetype i = first; i < text.size(); ++i) {
        // Every mark is in the BMP, so checking single UTF-16 units is enough. U+061C becomes
        // "<U+061C>", padded to four digits.
        const char16_t c = text.at(i).unicode();
        if (isHiddenMark(c))
            out += QStringLiteral("<U+%1>").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
        else
            out += text.at(i);
    }
    return out;
}

} // namespace VisibleText

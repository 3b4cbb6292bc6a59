#include "monitor/core/ItemText.h"

// A key counts only where an item begins (at the start of the text or after a
// ";", spaces allowed before it): searched anywhere, "DNS=" would find the value
// of "DDNS=" and "No=" that of "Socket_No=" whenever those come first.
QString itemValue(const QString &text, const QString &keyWithEquals)
{
    if (keyWithEquals.isEmpty())
        return {};
    qsizetype itemStart = 0;
    while (itemStart <= text.size()) {
        qsizetype at = itemStart;
        while (at < text.size() && text[at] == QLatin1Char(' '))
            ++at;
        const qsizetype end = text.indexOf(QLatin1Char(';'), at);
        if (QStringView(text).mid(at).startsWith(keyWithEquals)) {
            const qsizetype begin = at + keyWithEquals.size();
            return end < 0 ? text.mid(begin) : text.mid(begin, end - begin);
        }
        if (end < 0)
            break;
        itemStart = end + 1;
    }
    return {};
}

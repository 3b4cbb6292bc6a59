#include "monitor/core/ItemText.h"

QString itemValue(const QString &text, const QString &keyWithEquals)
{
    if (keyWithEquals.isEmpty())
        return {};
    const qsizetype at = text.indexOf(keyWithEquals, 0, Qt::CaseSensitive);
    if (at < 0)
        return {};
    const qsizetype begin = at + keyWithEquals.size();
    const qsizetype end = text.indexOf(QLatin1Char(';'), begin);
    return end < 0 ? text.mid(begin) : text.mid(begin, end - begin);
}

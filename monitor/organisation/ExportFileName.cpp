/*
 * Builds a device's export file name: control characters, DEL and the characters in the list in
 * unfit become "_" in every piece, the pieces are joined with "-", and the stem is cut until the
 * UTF-8 name with ".txt" fits MaxBytes.
 */
#include "monitor/organisation/ExportFileName.h"

namespace {

bool unfit(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F || QStringView(u"/\\:*?\"<>|").contains(c);
}

QString fit(QString piece)
{
    for (QChar &c : piece)
        if (unfit(c))
            c = QLatin1Char('_');
    return piece;
}

} // namespace

QString ExportFileName::forDevice(const QString &group, const QString &subGroup, const QString &ip,
                                  const QString &displayName)
{
    QString label = displayName;
    // Only the first "<" and the first ">" become brackets; later ones fall to fit, so "a<b>c>"
    // ends as "a(b)c_".
    if (const qsizetype at = label.indexOf(QLatin1Char('<')); at >= 0)
        label[at] = QLatin1Char('(');
    if (const qsizetype at = label.indexOf(QLatin1Char('>')); at >= 0)
        label[at] = QLatin1Char(')');
    QString stem = fit(group) + "-" + fit(subGroup) + "-" + fit(ip) + "-" + fit(label);
    const QString suffix = QStringLiteral(".txt");
    // Shortened a whole character at a time, never inside one.
    while (!stem.isEmpty() && (stem + suffix).toUtf8().size() > MaxBytes)
        stem.chop(stem.size() >= 2 && stem.back().isLowSurrogate() ? 2 : 1);
    return stem + suffix;
}

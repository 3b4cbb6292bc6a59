/*
 * Lays out a device's configuration as fixed-width text: line pads the cells to column widths, and
 * text joins the information, rules, header and rows with CR LF.
 */
#include "monitor/organisation/ConfigurationExport.h"

QString ConfigurationExport::line(const QStringList &cells, const QList<int> &widths)
{
    QString out;
    // Loops over the widths, not the cells, so extra cells are dropped; widths {4} with cells
    // {"ab"} give "ab" plus four blanks.
    for (int c = 0; c < widths.size(); ++c)
        out += cells.value(c).leftJustified(widths[c]) + "  ";
    return out;
}

QString ConfigurationExport::text() const
{
    const QString endOfLine = QStringLiteral("\r\n");
    const QString rule(RuleWidth, QLatin1Char('-'));
    QString out;
    for (const QString &information : informationLines)
        out += information + endOfLine;
    out += rule + endOfLine + line(header, widths) + endOfLine + rule + endOfLine;
    for (const QStringList &row : rows)
        out += line(row, widths) + endOfLine;
    return out;
}

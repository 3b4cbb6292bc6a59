/*
 * Reads and writes the device table as comma-separated text. load checks for the file and reads
 * it. parse trims the trailing white space, splits the text into lines and hands each non-empty
 * line to storeLine, which writes the cells of one table row. format goes the other way, passing
 * every cell through cellForFile, and save writes the result through TextFile. The table is the
 * only state: parse empties it first, then decides row by row whether the next line moves on or
 * lands on the same row.
 */
#include "monitor/core/DeviceListFile.h"

#include "common/TextFile.h"
#include "monitor/core/DeviceTable.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace {

bool isBlank(QChar c)
{
    // Every code point up to 0x20 counts, so a tab, CR or NUL is trimmed like a space.
    return c.unicode() <= 0x20; // spaces and control characters
}

QString trimmedCell(QStringView cell)
{
    qsizetype begin = 0;
    qsizetype end = cell.size();
    while (begin < end && isBlank(cell.at(begin)))
        ++begin;
    while (end > begin && isBlank(cell.at(end - 1)))
        --end;
    return cell.mid(begin, end - begin).toString();
}


// Stores the cells of one line into `row`; returns the number of cells the line has.
int storeLine(const QString &line, int row, DeviceTable &table)
{
    int column = 0;
    qsizetype cellStart = 0;
    // Each "," closes the cell begun after the previous one; "A , B, C " gives the trimmed cells
    // "A" and "B" and leaves " C " for the rest.
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) != QLatin1Char(','))
            continue;
        // Cells past column 29 are still counted, so the caller can tell the line was too long.
        if (column < DeviceTable::ColumnCount)
            table.setCell(row, column, trimmedCell(QStringView(line).mid(cellStart, i - cellStart)));
        ++column;
        cellStart = i + 1;
    }
    const QString rest = line.mid(cellStart);
    // A line ending in "," has no last cell: "a,b," stores two cells and returns 2.
    if (!rest.isEmpty()) {
        if (column < DeviceTable::ColumnCount)
            table.setCell(row, column, rest);
        ++column;
    }
    return column;
}

QString cellForFile(const QString &cell)
{
    // One space keeps two commas from touching; a cell that is followed by a comma is trimmed back
    // to empty on load.
    if (cell.isEmpty())
        return QStringLiteral(" ");
    QString text = cell;
    text.replace(QLatin1Char(','), QLatin1Char(';'));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

DeviceListLoadResult DeviceListFile::load(const QString &path, DeviceTable &table)
{
    DeviceListLoadResult result;
    if (!QFile::exists(path)) {
        // A missing file is no error: the table is emptied, ok stays true and fileFound stays
        // false.
        table.clear();
        return result;
    }
    QString text;
    if (!TextFile::read(path, text)) {
        // The table is left as it was when the file cannot be read.
        result.ok = false;
        result.fileFound = true;
        return result;
    }
    result = parse(text, table);
    result.fileFound = true;
    return result;
}

DeviceListLoadResult DeviceListFile::parse(const QString &text, DeviceTable &table)
{
    DeviceListLoadResult result;
    table.clear();

    // Reading stops where only white space is left.
    qsizetype contentEnd = text.size();
    while (contentEnd > 0 && isBlank(text.at(contentEnd - 1)))
        --contentEnd;
    if (contentEnd == 0)
        return result;
    // The first line break at or after the end of the content cuts off the trailing blank lines.
    // For "a", CR LF, CR LF and two spaces, the content ends at 1, the break is found at 1, and
    // only "a" is split.
    const qsizetype lastLineEnd = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")), contentEnd);
    const QStringList lines = TextFile::splitLines(lastLineEnd < 0 ? text : text.left(lastLineEnd));

    const int rowLimit = qMin(table.rowCount(), int(DeviceTable::MaxRows));
    int row = 0;
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        if (row >= rowLimit) {
            ++result.linesDropped;
            continue;
        }
        if (storeLine(line, row, table) > DeviceTable::ColumnCount)
            ++result.overlongLines;
        ++result.linesRead;
        // A row is kept only when it has both a group and a sub group; otherwise the next line is
        // stored over it.
        if (!table.cell(row, DeviceTable::Group).isEmpty() && !table.cell(row, DeviceTable::SubGroup).isEmpty())
            ++row;
    }
    return result;
}

bool DeviceListFile::save(const QString &path, const DeviceTable &table, QString *error)
{
    return TextFile::writeAtomic(path, format(table), error);
}

QString DeviceListFile::format(const DeviceTable &table)
{
    QString text;
    text.reserve(DeviceTable::MaxRows * 64);
    // All MaxRows rows are written whatever the table's row count; rows it lacks come out as blank
    // cells.
    for (int r = 0; r < DeviceTable::MaxRows; ++r) {
        for (int c = 0; c < DeviceTable::ColumnCount; ++c) {
            if (c > 0)
                text += QLatin1Char(',');
            text += cellForFile(table.cell(r, c));
        }
        text += QLatin1String("\r\n");
    }
    return text;
}

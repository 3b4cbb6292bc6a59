// DeviceList.txt as an operator might have edited it: any text loads into at most
// 200 rows of 30 cells, the file written back has exactly 200 lines of 30 cells, and
// the devices it places read back the same.
#include "monitor/core/DeviceListFile.h"
#include "monitor/core/DeviceTable.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QStringList>

namespace {

// The file's own trimming: spaces and control characters (NUL included) at both ends.
QString trimBlank(const QString &cell)
{
    qsizetype begin = 0;
    qsizetype end = cell.size();
    while (begin < end && cell.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && cell.at(end - 1).unicode() <= 0x20)
        --end;
    return cell.mid(begin, end - begin);
}

// The devices a table places, in row order: group, sub group, MAC and label of every
// row with a group and a sub group that are not blank (a blank one, spaces kept as a
// line's last cell, places no device, and the next line is loaded over its row when
// the file is read again). The last cell of a line keeps its spaces when read,
// anywhere else they go (NULs too), so the cells are compared trimmed.
QStringList devices(const DeviceTable &table)
{
    QStringList out;
    for (int r = 0; r < DeviceTable::MaxRows; ++r) {
        QStringList cells;
        for (int c : {int(DeviceTable::Group), int(DeviceTable::SubGroup), int(DeviceTable::Mac), int(DeviceTable::DisplayName)})
            cells << trimBlank(table.cell(r, c));
        if (!cells[0].isEmpty() && !cells[1].isEmpty())
            out << cells.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    DeviceTable table;
    table.setRowCount(DeviceTable::MaxRows + 1);
    DeviceListFile::parse(text, table);
    table.setRowCount(DeviceTable::MaxRows);
    table.findRowByMac(table.cell(0, DeviceTable::Mac));

    const QString written = DeviceListFile::format(table);
    const QStringList lines = written.split(QStringLiteral("\r\n"));
    FUZZ_CHECK(lines.size() == DeviceTable::MaxRows + 1 && lines.last().isEmpty());
    for (int r = 0; r < DeviceTable::MaxRows; ++r)
        FUZZ_CHECK(lines[r].count(QLatin1Char(',')) == DeviceTable::ColumnCount - 1 && !lines[r].contains(QLatin1Char('\n'))
                   && !lines[r].contains(QLatin1Char('\r')));

    DeviceTable again;
    again.setRowCount(DeviceTable::MaxRows + 1);
    DeviceListFile::parse(written, again);
    const QStringList before = devices(table);
    const QStringList after = devices(again);
    if (after != before)
        std::fprintf(stderr, "devices before:\n%s\nread back:\n%s\n", qPrintable(before.join('\n')),
                     qPrintable(after.join('\n')));
    FUZZ_CHECK(after == before);
    return 0;
}

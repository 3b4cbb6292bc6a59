// DeviceList.txt as an operator might have edited it: any text loads into at most
// 200 rows of 30 cells, the file written back has exactly 200 lines of 30 cells, and
// every complete row (group and sub group set) reads back the same, but for spaces
// around a cell.
#include "monitor/core/DeviceListFile.h"
#include "monitor/core/DeviceTable.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QStringList>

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
    for (int r = 0; r < DeviceTable::MaxRows; ++r) {
        // A blank group or sub group (spaces kept as a line's last cell) places no device.
        if (table.cell(r, DeviceTable::Group).trimmed().isEmpty() || table.cell(r, DeviceTable::SubGroup).trimmed().isEmpty())
            continue;
        for (int c : {int(DeviceTable::Group), int(DeviceTable::SubGroup), int(DeviceTable::Mac), int(DeviceTable::DisplayName)}) {
            // The last cell of a line keeps its spaces when read; anywhere else they go.
            if (again.cell(r, c).trimmed() != table.cell(r, c).trimmed())
                std::fprintf(stderr, "row %d column %d: [%s] read back as [%s]\n", r, c, qPrintable(table.cell(r, c)),
                             qPrintable(again.cell(r, c)));
            FUZZ_CHECK(again.cell(r, c).trimmed() == table.cell(r, c).trimmed());
        }
    }
    return 0;
}

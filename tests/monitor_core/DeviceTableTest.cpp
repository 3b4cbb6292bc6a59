#include "monitor/core/DeviceTable.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

TEST(DeviceTable, CellsAreBoundsChecked)
{
    DeviceTable table;
    EXPECT_EQ(table.rowCount(), 200);
    table.setCell(0, DeviceTable::Mac, "0011223344AA");
    EXPECT_EQ(table.cell(0, 2), "0011223344AA");
    for (auto [r, c] : {std::pair{-1, 0}, {200, 0}, {0, -1}, {0, 30}, {1000, 1000}}) {
        table.setCell(r, c, "x");
        EXPECT_EQ(table.cell(r, c), "");
    }
    EXPECT_EQ(table.row(500).size(), 30);
    EXPECT_EQ(table.row(0).size(), 30);
    EXPECT_EQ(table.row(0).at(2), "0011223344AA");
}

TEST(DeviceTable, RowCountGrowsForTheLoadAndIsCutAfter)
{
    DeviceTable table;
    table.setRowCount(201);
    table.setCell(200, 0, "Spare");
    EXPECT_EQ(table.cell(200, 0), "Spare");
    table.setRowCount(200);
    EXPECT_EQ(table.rowCount(), 200);
    EXPECT_EQ(table.cell(200, 0), "");
    table.setRowCount(201);
    EXPECT_EQ(table.cell(200, 0), "") << "a regrown row starts empty";
}

TEST(DeviceTable, FindRowByMacSearchesColumnByColumnForContainingCells)
{
    DeviceTable table;
    table.setCell(5, DeviceTable::Mac, "0011223344AA");
    table.setCell(3, DeviceTable::Mac, "0011223344BB");
    EXPECT_EQ(table.findRowByMac("0011223344AA"), 5);
    EXPECT_EQ(table.findRowByMac("0011223344BB"), 3);
    EXPECT_EQ(table.findRowByMac("0011223344aa"), -1) << "case-sensitive";
    EXPECT_EQ(table.findRowByMac("0011223344CC"), -1);
    EXPECT_EQ(table.findRowByMac(""), -1);
    // "Contains": a shorter text hits the first row in column order.
    EXPECT_EQ(table.findRowByMac("00112233"), 3);

    // A cell of an earlier column wins over the Mac column, whatever its row.
    table.setCell(150, DeviceTable::SubGroup, "sub 0011223344AA");
    EXPECT_EQ(table.findRowByMac("0011223344AA"), 150);
    table.setCell(199, DeviceTable::Group, "0011223344AA");
    EXPECT_EQ(table.findRowByMac("0011223344AA"), 199);
    table.clearRow(199);
    table.clearRow(150);
    EXPECT_EQ(table.findRowByMac("0011223344AA"), 5);

    // A later column only counts when no earlier one holds the text.
    table.setCell(1, DeviceTable::DisplayName, "Boiler<0011223344CC>");
    EXPECT_EQ(table.findRowByMac("0011223344CC"), 1);
    table.setCell(9, DeviceTable::Mac, "0011223344CC");
    EXPECT_EQ(table.findRowByMac("0011223344CC"), 9);
}

TEST(DeviceTable, FirstFreeRowIsTheFirstWithoutGroup)
{
    DeviceTable table;
    EXPECT_EQ(table.firstFreeRow(), 0);
    table.setCell(0, DeviceTable::Group, "Default");
    table.setCell(1, DeviceTable::Mac, "0011223344AA"); // a MAC alone does not take the row
    EXPECT_EQ(table.firstFreeRow(), 1);
    for (int r = 0; r < 200; ++r)
        table.setCell(r, DeviceTable::Group, "G");
    EXPECT_EQ(table.firstFreeRow(), -1);
    table.clear();
    EXPECT_EQ(table.firstFreeRow(), 0);
    EXPECT_EQ(table.rowCount(), 200);
}

// The memoised lookup must give exactly what a full scan gives after any sequence of edits.
TEST(DeviceTable, LookupStaysExactThroughRandomEdits)
{
    auto reference = [](const DeviceTable &t, const QString &text) {
        for (int c = 0; c < DeviceTable::ColumnCount; ++c)
            for (int r = 0; r < t.rowCount(); ++r)
                if (t.cell(r, c).contains(text))
                    return r;
        return -1;
    };
    const QStringList macs = {"0011223344AA", "0011223344BB", "AABBCCDDEEFF", "0011", "44AA"};
    const QStringList values = {"", "0", "3", "EP", "Default", "0011223344AA", "x0011223344BBx",
                                "Name<AABBCCDDEEFF>", "0011223344", "No=1;Name=a long port configuration text"};
    QRandomGenerator rng(12345);
    DeviceTable table;
    for (int step = 0; step < 5000; ++step) {
        const int op = rng.bounded(10);
        if (op < 6) {
            table.setCell(rng.bounded(201), rng.bounded(30), values.at(rng.bounded(values.size())));
        } else if (op == 6) {
            if (rng.bounded(20) == 0)
                table.setRowCount(200 + int(rng.bounded(2)));
            else
                table.clearRow(rng.bounded(200));
        } else {
            const QString &mac = macs.at(rng.bounded(macs.size()));
            ASSERT_EQ(table.findRowByMac(mac), reference(table, mac)) << "step " << step << " mac " << mac.toStdString();
        }
    }
}

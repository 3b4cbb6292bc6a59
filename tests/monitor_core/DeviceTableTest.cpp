/*
 * Checks the device table through its public methods: bounds-checked cell access, row-count growth
 * and cutting, MAC and label lookups, the first free row, and the typed views of the miss count
 * and failure mark. Each test builds a new table, which starts with 200 rows, writes cells with
 * setCell and reads them back. The random-edit test checks findRowByMac against a plain scan of
 * the Mac column after every step. Any index the table keeps must therefore stay in step with
 * setCell, clearRow, setRowCount and clear.
 */
#include "monitor/core/DeviceTable.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

TEST(DeviceTable, CellsAreBoundsChecked)
{
    DeviceTable table;
    // A new table starts with 200 rows, and later tests use that count as the row bound.
    EXPECT_EQ(table.rowCount(), 200);
    table.setCell(0, DeviceTable::Mac, "0011223344AA");
    // Column 2 is read by number here, which ties DeviceTable::Mac to index 2.
    EXPECT_EQ(table.cell(0, 2), "0011223344AA");
    // Each pair lies outside rows 0..199 or columns 0..29. A write there must be ignored, and a
    // read must give an empty string.
    for (auto [r, c] : {std::pair{-1, 0}, {200, 0}, {0, -1}, {0, 30}, {1000, 1000}}) {
        table.setCell(r, c, "x");
        EXPECT_EQ(table.cell(r, c), "");
    }
    // row() on an out-of-range index still gives a full list of 30 cells, so a caller can index
    // into it without checking the row first.
    EXPECT_EQ(table.row(500).size(), 30);
    EXPECT_EQ(table.row(0).size(), 30);
    EXPECT_EQ(table.row(0).at(2), "0011223344AA");
}

TEST(DeviceTable, RowCountGrowsForTheLoadAndIsCutAfter)
{
    DeviceTable table;
    // Growing the count to 201 makes row 200 writable, and shrinking back drops it.
    table.setRowCount(201);
    table.setCell(200, 0, "Spare");
    EXPECT_EQ(table.cell(200, 0), "Spare");
    table.setRowCount(200);
    EXPECT_EQ(table.rowCount(), 200);
    EXPECT_EQ(table.cell(200, 0), "");
    // Regrowing must not bring back text written before the shrink, so the shrink has to discard
    // the dropped row's cells.
    table.setRowCount(201);
    EXPECT_EQ(table.cell(200, 0), "") << "a regrown row starts empty";
}

TEST(DeviceTable, FindRowByMacMatchesTheMacColumnExactly)
{
    DeviceTable table;
    // The rows are filled out of order, so the lookup must find each one by its content and not by
    // its position.
    table.setCell(5, DeviceTable::Mac, "0011223344AA");
    table.setCell(3, DeviceTable::Mac, "0011223344BB");
    EXPECT_EQ(table.findRowByMac("0011223344AA"), 5);
    EXPECT_EQ(table.findRowByMac("0011223344BB"), 3);
    EXPECT_EQ(table.findRowByMac("0011223344aa"), -1) << "case-sensitive";
    EXPECT_EQ(table.findRowByMac("0011223344CC"), -1);
    // An empty MAC must not match the many rows whose Mac cell is empty.
    EXPECT_EQ(table.findRowByMac(""), -1);
    EXPECT_EQ(table.findRowByMac("00112233"), -1) << "part of a MAC text names no device";

    // A device whose name, label, group or port text holds another device's MAC
    // text never takes that device's row.
    table.setCell(1, DeviceTable::Name, "copy of 0011223344AA");
    table.setCell(1, DeviceTable::DisplayName, "Boiler<0011223344AA>");
    table.setCell(0, DeviceTable::Group, "0011223344AA");
    table.setCell(0, DeviceTable::SubGroup, "sub 0011223344AA");
    table.setCell(2, DeviceTable::PortConfig, "No=1;Name=0011223344AA");
    // Only the Mac column is searched, so a MAC text inside any other column never matches.
    EXPECT_EQ(table.findRowByMac("0011223344AA"), 5);
    EXPECT_EQ(table.findRowByMac("Boiler<0011223344AA>"), -1);

    // The first row of a MAC text wins; a cleared row is found no more.
    table.setCell(9, DeviceTable::Mac, "0011223344AA");
    // When two rows hold the same MAC, the lower row index is returned.
    EXPECT_EQ(table.findRowByMac("0011223344AA"), 5);
    table.clearRow(5);
    // Once row 5 is cleared, the duplicate at row 9 becomes the answer, so a lookup cannot keep a
    // stale first hit per MAC.
    EXPECT_EQ(table.findRowByMac("0011223344AA"), 9);
    table.clear();
    EXPECT_EQ(table.findRowByMac("0011223344AA"), -1);
}

TEST(DeviceTable, FirstFreeRowIsTheFirstWithoutGroup)
{
    DeviceTable table;
    // On a new table no row has a group, so row 0 is free.
    EXPECT_EQ(table.firstFreeRow(), 0);
    table.setCell(0, DeviceTable::Group, "Default");
    table.setCell(1, DeviceTable::Mac, "0011223344AA"); // a MAC alone does not take the row
    EXPECT_EQ(table.firstFreeRow(), 1);
    for (int r = 0; r < 200; ++r)
        table.setCell(r, DeviceTable::Group, "G");
    // When all 200 rows have a group there is no free row, and the result is -1.
    EXPECT_EQ(table.firstFreeRow(), -1);
    table.clear();
    EXPECT_EQ(table.firstFreeRow(), 0);
    // clear() empties the cells but keeps the row count.
    EXPECT_EQ(table.rowCount(), 200);
}

// The indexed lookup must give exactly what a scan of the Mac column gives after any sequence of edits.
TEST(DeviceTable, LookupStaysExactThroughRandomEdits)
{
    // The reference scans from row 0 and returns the first exact match, which is the rule the
    // earlier test fixed.
    auto reference = [](const DeviceTable &t, const QString &text) {
        for (int r = 0; r < t.rowCount(); ++r)
            if (t.cell(r, DeviceTable::Mac) == text)
                return r;
        return -1;
    };
    // Full MACs are mixed with fragments that also occur inside the values, so any partial
    // matching would show up as a mismatch.
    const QStringList macs = {"0011223344AA", "0011223344BB", "AABBCCDDEEFF", "0011", "44AA"};
    const QStringList values = {"", "0", "3", "EP", "Default", "0011223344AA", "x0011223344BBx",
                                "Name<AABBCCDDEEFF>", "0011223344", "No=1;Name=a long port configuration text"};
    // The fixed seed replays the same 5000 steps on every run, so the step number in a failure
    // message can be reproduced.
    QRandomGenerator rng(12345);
    DeviceTable table;
    for (int step = 0; step < 5000; ++step) {
        // Of the ten outcomes, six write a cell, one clears a row or resizes the table, and three
        // compare the lookup with the reference.
        const int op = rng.bounded(10);
        if (op < 6) {
            // Rows 0..200 are drawn, so writes to row 200 land only while the count is 201. Half
            // of the writes go to the Mac column so that matches are frequent.
            table.setCell(rng.bounded(201), rng.bounded(2) ? int(DeviceTable::Mac) : int(rng.bounded(30)), values.at(rng.bounded(values.size())));
        } else if (op == 6) {
            // One in twenty of these steps sets the count to 200 or 201, which drops or recreates
            // row 200 underneath any index.
            if (rng.bounded(20) == 0)
                table.setRowCount(200 + int(rng.bounded(2)));
            else
                table.clearRow(rng.bounded(200));
        } else {
            const QString &mac = macs.at(rng.bounded(macs.size()));
            // ASSERT stops the test at the first step where the lookup and the scan disagree.
            ASSERT_EQ(table.findRowByMac(mac), reference(table, mac)) << "step " << step << " mac " << mac.toStdString();
        }
    }
}

// The alive supervision reads the miss count and the failure mark as a number and a
// flag, while the file keeps the texts it gave.
TEST(DeviceTable, MissCountAndFailMarkAreTypedAndKeepTheirTexts)
{
    DeviceTable table;
    struct Case {
        const char *text;
        int count;
    };
    // The count is parsed from the cell text. Surrounding spaces are allowed (" 3 " gives 3), and
    // empty or non-numeric text counts as 0.
    for (const Case &c : {Case{"", 0}, Case{"0", 0}, Case{"2", 2}, Case{" 3 ", 3}, Case{"x", 0}}) {
        table.setCell(4, DeviceTable::AliveMissCount, c.text);
        EXPECT_EQ(table.missCount(4), c.count) << c.text;
        // Reading the typed value must leave the cell text unchanged.
        EXPECT_EQ(table.cell(4, DeviceTable::AliveMissCount), c.text) << "written back as read";
    }
    // setMissCount writes the number back as decimal text.
    table.setMissCount(4, 1);
    EXPECT_EQ(table.cell(4, DeviceTable::AliveMissCount), "1");
    // A row out of range reads as zero misses.
    EXPECT_EQ(table.missCount(-1), 0);

    // Only the exact text EP counts as marked; lower case, a leading space or another letter do
    // not.
    for (const char *text : {"", "ep", " EP", "X"}) {
        table.setCell(4, DeviceTable::FailMark, text);
        EXPECT_FALSE(table.failMarked(4)) << text;
        EXPECT_EQ(table.cell(4, DeviceTable::FailMark), text);
    }
    table.setFailMark(4, true);
    EXPECT_TRUE(table.failMarked(4));
    EXPECT_EQ(table.cell(4, DeviceTable::FailMark), "EP");
    // clearRow resets both the mark and the miss count.
    table.clearRow(4);
    EXPECT_FALSE(table.failMarked(4));
    EXPECT_EQ(table.missCount(4), 0);

    // Values on the last row must be gone after the count drops below that row and grows back.
    table.setFailMark(200 - 1, true);
    table.setMissCount(200 - 1, 2);
    table.setRowCount(199);
    table.setRowCount(200);
    EXPECT_FALSE(table.failMarked(199)) << "a regrown row starts empty";
    EXPECT_EQ(table.missCount(199), 0);
    table.setFailMark(3, true);
    table.clear();
    EXPECT_FALSE(table.failMarked(3));
}

TEST(DeviceTable, FindRowByLabelMatchesGroupSubGroupAndLabel)
{
    DeviceTable table;
    // Fills one row's group, subgroup, label and MAC, the four cells that findRowByLabel and its
    // MAC filter read.
    auto put = [&](int r, const char *g, const char *s, const char *label, const char *mac) {
        table.setCell(r, DeviceTable::Group, g);
        table.setCell(r, DeviceTable::SubGroup, s);
        table.setCell(r, DeviceTable::DisplayName, label);
        table.setCell(r, DeviceTable::Mac, mac);
    };
    put(2, "Plant A", "Line 1", "Boiler", "");
    put(5, "Plant A", "Line 1", "Boiler", "0011223344AA");
    put(7, "Plant A", "Line 2", "Boiler", "0011223344BB");
    // Rows 2 and 5 share all three keys, so without the MAC filter the lower row wins.
    EXPECT_EQ(table.findRowByLabel("Plant A", "Line 1", "Boiler"), 2);
    // With the fourth argument set to true, rows whose Mac cell is empty are passed over.
    EXPECT_EQ(table.findRowByLabel("Plant A", "Line 1", "Boiler", true), 5) << "rows without a MAC skipped";
    EXPECT_EQ(table.findRowByLabel("Plant A", "Line 2", "Boiler"), 7);
    EXPECT_EQ(table.findRowByLabel("Plant A", "Line 1", "boiler"), -1) << "case-sensitive";
    EXPECT_EQ(table.findRowByLabel("Plant B", "Line 1", "Boiler"), -1);
    // inSubGroup compares both the group and the subgroup of the given row.
    EXPECT_TRUE(table.inSubGroup(7, "Plant A", "Line 2"));
    EXPECT_FALSE(table.inSubGroup(7, "Plant A", "Line 1"));
    // A negative row gives false even when the keys are empty.
    EXPECT_FALSE(table.inSubGroup(-1, "", ""));
}

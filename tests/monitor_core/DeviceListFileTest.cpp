/*
 * Tests DeviceListFile, which saves a DeviceTable as 200 CRLF lines of 30 comma-separated cells
 * and loads or parses it back. Parsing trims ASCII spaces and controls from every cell except the
 * last one on a line. It stops at the first line left blank, accepts bare line feeds, and lets the
 * next line overwrite a row whose group is empty. parse reports lines read, dropped and overlong.
 * save replaces commas and line breaks inside cells, so the file keeps its shape. A missing file
 * clears the table and is not created.
 */
#include "monitor/core/DeviceListFile.h"
#include "monitor/core/DeviceTable.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {
QString line(const QStringList &cells)
{
    return cells.join(',') + "\r\n";
}

QStringList deviceRow(const QString &group, const QString &subGroup, const QString &mac)
{
    // Thirty empty cells, with only group, subgroup and MAC filled in.
    QStringList cells(30, QString());
    cells[DeviceTable::Group] = group;
    cells[DeviceTable::SubGroup] = subGroup;
    cells[DeviceTable::Mac] = mac;
    return cells;
}
} // namespace

TEST(DeviceListFile, EmptyTableIsTwoHundredLinesOfThirtySpaces)
{
    TempDir dir;
    DeviceTable table;
    ASSERT_TRUE(DeviceListFile::save(dir.file("Cfg/DeviceList.txt"), table));
    // Each empty cell is saved as a single space, so a blank line holds 30 cells and 29 commas.
    const QByteArray blankLine = QStringList(30, " ").join(',').toLatin1() + "\r\n";
    EXPECT_EQ(dir.read("Cfg/DeviceList.txt"), blankLine.repeated(200));
    EXPECT_EQ(blankLine.count(','), 29);
}

TEST(DeviceListFile, RoundTripKeepsEveryCellButTheLastColumnBecomesOneSpace)
{
    TempDir dir;
    DeviceTable table;
    // Only columns 0 to 22 are filled. Column 29, the last, comes back as " " because saving
    // writes it as a space and a line's last cell is never trimmed.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 23; ++c)
            table.setCell(r, c, QString("r%1c%2").arg(r).arg(c));
    }
    table.setCell(1, DeviceTable::Name, QString::fromUtf8("보일러-3"));
    table.setCell(1, DeviceTable::FailMark, "EP");
    table.setCell(2, DeviceTable::PortConfig, "No=1;Name=P1;Protocol=TCP");
    ASSERT_TRUE(DeviceListFile::save(dir.file("DeviceList.txt"), table));

    DeviceTable loaded;
    const DeviceListLoadResult result = DeviceListFile::load(dir.file("DeviceList.txt"), loaded);
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.fileFound);
    EXPECT_EQ(result.linesDropped, 0);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 29; ++c)
            EXPECT_EQ(loaded.cell(r, c), table.cell(r, c)) << r << "," << c;
        EXPECT_EQ(loaded.cell(r, 29), " ");
    }
    EXPECT_EQ(loaded.cell(1, DeviceTable::FailMark), "EP") << "a failure mark survives a restart";
    EXPECT_EQ(loaded.cell(1, DeviceTable::Name), QString::fromUtf8("보일러-3"));
    // The free lines all land in row 3, the first row that never gets a group.
    EXPECT_EQ(loaded.cell(3, 0), "");
    EXPECT_EQ(loaded.cell(3, 29), " ");
    // Row 4 is never loaded, since all free lines went to row 3, so its last cell stays empty.
    EXPECT_EQ(loaded.cell(4, 29), "");
    EXPECT_EQ(loaded.findRowByMac("r1c2"), 1);
}

TEST(DeviceListFile, LinesWithoutGroupAndSubGroupAreOverwrittenByTheNextLine)
{
    DeviceTable table;
    QStringList blankFirst = deviceRow("", "S", "AA");
    blankFirst[5] = "old";
    blankFirst[6] = "stays";
    // The second line has an empty group, so row 1 is taken again by the short "G2" line. It sets
    // cells 0 to 4 and leaves cells 5 and 6 as blankFirst set them.
    const QString text = line(deviceRow("G", "S", "0011223344AA")) + line(blankFirst) +
                         "G2,S2,0011223344BB,x,new\r\n" + line(deviceRow("G3", "S3", "0011223344CC"));
    const DeviceListLoadResult result = DeviceListFile::parse(text, table);
    EXPECT_EQ(result.linesRead, 4);
    EXPECT_EQ(table.cell(0, DeviceTable::Mac), "0011223344AA");
    EXPECT_EQ(table.cell(1, DeviceTable::Group), "G2");
    EXPECT_EQ(table.cell(1, DeviceTable::Mac), "0011223344BB");
    EXPECT_EQ(table.cell(1, 4), "new");
    EXPECT_EQ(table.cell(1, 5), "old") << "a short line leaves the rest of its row as it was";
    EXPECT_EQ(table.cell(1, 6), "stays");
    EXPECT_EQ(table.cell(2, DeviceTable::Mac), "0011223344CC");
    // Four lines were read but only three rows filled, because one row was overwritten.
    EXPECT_EQ(table.cell(3, 0), "");
}

TEST(DeviceListFile, CellTrimmingTable)
{
    struct Case {
        const char *name;
        QString line;
        QStringList expected; // first cells of row 0
    };
    const Case cases[] = {
        {"cells trimmed of spaces and controls", " G \t,\x01S\x1f,  mac  ,last", {"G", "S", "mac", "last"}},
        {"last cell untrimmed", "G,S, last ", {"G", "S", " last "}},
        {"trailing comma leaves the next cell alone", "G,S,", {"G", "S", "", "keep"}},
        {"blank cell becomes empty", "G,S, ,x", {"G", "S", "", "x"}},
        {"no comma: whole line in column 0", "  G  ", {"  G  "}},
        {"non-ASCII is not trimmed", QString::fromUtf8("\u00a0G,S"), {QString::fromUtf8("\u00a0G"), "S"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DeviceTable table;
        // The leading ",,,keep" line has an empty group, so each case line lands on row 0 over it.
        // That is how "keep" in column 3 can show a cell the case line never reaches.
        DeviceListFile::parse(QString(",,,keep\r\n") + c.line + "\r\n", table);
        for (int i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(table.cell(0, i), c.expected.at(i)) << "column " << i;
    }
}

TEST(DeviceListFile, ReadingStopsWhereOnlyWhiteSpaceIsLeftAndAcceptsBareLineFeeds)
{
    DeviceTable table;
    // An empty line ends the reading, along with the space-only and tab-only lines after it.
    const DeviceListLoadResult result = DeviceListFile::parse("G,S,A\nG,S,B\n\n  \r\n\t\n", table);
    EXPECT_EQ(result.linesRead, 2);
    EXPECT_EQ(table.cell(1, 2), "B");
    EXPECT_EQ(table.cell(2, 0), "");

    DeviceTable blank;
    // A text of blank lines alone reads no line and leaves the table empty.
    EXPECT_EQ(DeviceListFile::parse("   \r\n \r\n", blank).linesRead, 0);
    EXPECT_EQ(blank.cell(0, 0), "");
}

TEST(DeviceListFile, OverlongLineKeepsItsFirstThirtyCells)
{
    QStringList cells = deviceRow("G", "S", "0011223344AA");
    for (int i = 3; i < 30; ++i)
        cells[i] = QString("c%1").arg(i);
    cells << "c30" << "c31" << "c32";
    DeviceTable table;
    const DeviceListLoadResult result = DeviceListFile::parse(line(cells) + line(deviceRow("G", "S", "B")), table);
    // The line has 33 cells; the three beyond the thirtieth are dropped and the line is counted as
    // overlong.
    EXPECT_EQ(result.overlongLines, 1);
    EXPECT_EQ(table.cell(0, 29), "c29") << "trimmed, since a comma ends it";
    EXPECT_EQ(table.findRowByMac("c30"), -1);
    EXPECT_EQ(table.cell(1, 2), "B");
}

TEST(DeviceListFile, FullTableDropsFurtherLinesWithoutOverwriting)
{
    QString text;
    // 203 device lines plus the short one make 204: 200 fill the rows and 4 are dropped.
    for (int i = 0; i < 203; ++i)
        text += line(deviceRow("G", "S", QString("MAC%1").arg(i, 3, 10, QChar('0'))));
    text += "only,one\r\n";
    for (int rows : {200, 201}) {
        SCOPED_TRACE(rows);
        DeviceTable table;
        // With 201 rows, row 200 still stays empty, so loading stops at 200 rows whatever the
        // table size.
        table.setRowCount(rows);
        const DeviceListLoadResult result = DeviceListFile::parse(text, table);
        EXPECT_EQ(result.linesRead, 200);
        EXPECT_EQ(result.linesDropped, 4);
        EXPECT_EQ(table.cell(199, 2), "MAC199");
        EXPECT_EQ(table.cell(0, 2), "MAC000");
        EXPECT_EQ(table.cell(200, 0), "") << "the spare load row stays empty";
    }
}

TEST(DeviceListFile, SaveNeverLetsACellSplitALineOrACell)
{
    TempDir dir;
    DeviceTable table;
    // A comma in a cell is saved as ';' and a CRLF as two spaces. The file therefore keeps exactly
    // 200 line breaks.
    table.setCell(0, DeviceTable::Group, "Plant, A");
    table.setCell(0, DeviceTable::SubGroup, "S");
    table.setCell(0, DeviceTable::Mac, "0011223344AA");
    table.setCell(0, DeviceTable::Name, "two\r\nlines");
    ASSERT_TRUE(DeviceListFile::save(dir.file("DeviceList.txt"), table));
    EXPECT_EQ(dir.read("DeviceList.txt").count("\r\n"), 200);

    DeviceTable loaded;
    DeviceListFile::load(dir.file("DeviceList.txt"), loaded);
    EXPECT_EQ(loaded.cell(0, DeviceTable::Group), "Plant; A");
    EXPECT_EQ(loaded.cell(0, DeviceTable::Mac), "0011223344AA");
    EXPECT_EQ(loaded.cell(0, DeviceTable::Name), "two  lines");
}

TEST(DeviceListFile, MissingFileLeavesAnEmptyTable)
{
    TempDir dir;
    DeviceTable table;
    // The stale cell is cleared even though there is no file; the result is still ok, with
    // fileFound false.
    table.setCell(0, 0, "stale");
    const DeviceListLoadResult result = DeviceListFile::load(dir.file("none.txt"), table);
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(result.fileFound);
    EXPECT_EQ(table.cell(0, 0), "");
    EXPECT_FALSE(dir.exists("none.txt"));
}

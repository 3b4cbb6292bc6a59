/*
 * Checks the fixed-width text export. Each cell is padded to its width plus two blanks and is
 * never cut. The whole text is the information lines, a rule of 147 dashes, the header, the same
 * rule again and then the rows, each line ended by CRLF.
 */
#include "monitor/organisation/ConfigurationExport.h"

#include <gtest/gtest.h>

TEST(ConfigurationExport, ColumnsAreAsWideAsTheirHeaderInPixelsOverEightPlusTwoBlanks)
{
    // Headers of 56 and 40 pixels give widths 7 and 5.
    EXPECT_EQ(ConfigurationExport::line({"9600", "9600"}, {56 / 8, 40 / 8}), "9600     9600   ");
    EXPECT_EQ(ConfigurationExport::line({"a much longer text"}, {5}), "a much longer text  ") << "never cut";
}

TEST(ConfigurationExport, InformationRuleHeaderRuleThenRowsEachEndedByCrLf)
{
    ConfigurationExport data;
    data.informationLines = {"Ports=2", "Name=Boiler"};
    data.header = {"No", "Baudrate"};
    data.widths = {3, 8};
    // The second row has no baud rate cell, so its line is padded with blanks for the full width
    // of 8 plus 2.
    data.rows = {{"1", "9600"}, {"2"}};
    const QString rule(147, QLatin1Char('-'));
    EXPECT_EQ(data.text(), "Ports=2\r\nName=Boiler\r\n" + rule + "\r\nNo   Baudrate  \r\n" + rule
                               + "\r\n1    9600      \r\n2              \r\n");
}

/*
 * Checks the export file name: group, sub group, IP address and label joined by hyphens, with .txt
 * appended. A bracketed MAC in the label is written in parentheses. Characters a file name cannot
 * hold, such as slashes, colons, asterisks, question marks, quotes, pipes, tabs and line breaks,
 * become underscores. A name whose UTF-8 exceeds MaxBytes is shortened before its suffix.
 */
#include "monitor/organisation/ExportFileName.h"

#include <gtest/gtest.h>

TEST(ExportFileName, GroupSubGroupAddressAndLabelJoinedWithTheLabelsBracketsAsParentheses)
{
    EXPECT_EQ(ExportFileName::forDevice("Plant A", "Line 1", "10.0.0.7", "Boiler-3<0011223344AA>"),
              "Plant A-Line 1-10.0.0.7-Boiler-3(0011223344AA).txt");
    EXPECT_EQ(ExportFileName::forDevice(QString::fromUtf8("공장"), "Default", "10.0.0.7", QString::fromUtf8("보일러")),
              QString::fromUtf8("공장-Default-10.0.0.7-보일러.txt"));
}

TEST(ExportFileName, CharactersNoFileNameCanHoldBecomeUnderscores)
{
    const struct {
        const char *group, *subGroup, *ip, *label, *name;
    } cases[] = {
        {"Plant A", "Line 1", "10.0.0.7", "Line 1/2<0011223344AA>", "Plant A-Line 1-10.0.0.7-Line 1_2(0011223344AA).txt"},
        {"../..", "Line 1", "10.0.0.7", "Boiler", ".._..-Line 1-10.0.0.7-Boiler.txt"},
        {"Plant A", "Line/1", "10.0.0.7/8", "Boiler", "Plant A-Line_1-10.0.0.7_8-Boiler.txt"},
        {"C:\\Plant", "a*b?c", "\"x\"", "p|q<r>s<t>", "C__Plant-a_b_c-_x_-p_q(r)s_t_.txt"},
        {"Plant\r\nA", "Line\t1", "10.0.0.7\x7F", "Boiler", "Plant__A-Line_1-10.0.0.7_-Boiler.txt"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExportFileName::forDevice(c.group, c.subGroup, c.ip, c.label), c.name) << c.label;
}

TEST(ExportFileName, ANameTooLongForTheFileSystemIsShortenedBeforeItsSuffix)
{
    const QString longLabel = QString(200, QChar(0xBCF4)); // 600 bytes of UTF-8
    const QString name = ExportFileName::forDevice("Plant A", "Line 1", "10.0.0.7", longLabel);
    EXPECT_LE(name.toUtf8().size(), ExportFileName::MaxBytes);
    // The cut removes whole characters. Each one here is three bytes of UTF-8, so the result ends
    // less than three bytes under MaxBytes and keeps its .txt.
    EXPECT_GT(name.toUtf8().size(), ExportFileName::MaxBytes - 3) << "shortened no more than one character's worth";
    EXPECT_TRUE(name.startsWith("Plant A-Line 1-10.0.0.7-"));
    EXPECT_TRUE(name.endsWith(QChar(0xBCF4) + QStringLiteral(".txt")));
}

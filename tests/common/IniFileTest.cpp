#include "common/IniFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

TEST(IniFile, MissingFileSectionOrKeyReadsAsDefault)
{
    TempDir dir;
    IniFile ini(dir.file("none.ini"));
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.read("Config", "server_port", "4000"), "4000");
    EXPECT_EQ(ini.readInt("Config", "server_port", 4000), 4000);
    EXPECT_FALSE(ini.exists());
}

TEST(IniFile, MatchesSectionsAndKeysWithoutRegardToCase)
{
    IniFile ini;
    ini.setText("[Config]\r\nServer_Port=5000\r\n[Log]\r\nDeviceLog=1\r\n");
    EXPECT_EQ(ini.read("config", "server_port"), "5000");
    EXPECT_EQ(ini.read("LOG", "devicelog"), "1");
    ini.write("log", "DEVICELOG", "0");
    EXPECT_EQ(ini.text(), "[Config]\r\nServer_Port=5000\r\n[Log]\r\nDeviceLog=0\r\n");
}

TEST(IniFile, TrimsNamesAndValuesAndStripsOnePairOfQuotes)
{
    IniFile ini;
    ini.setText("[ Sound ]\n  connect_ok  =  \"ding.wav\"  \nname=\"\"quoted\"\"\nodd=\"x\n");
    EXPECT_EQ(ini.read("Sound", "connect_ok"), "ding.wav");
    EXPECT_EQ(ini.read("Sound", "name"), "\"quoted\"");
    EXPECT_EQ(ini.read("Sound", "odd"), "\"x");
}

TEST(IniFile, NewKeyGoesAtEndOfItsSectionAndNewSectionAtEndOfFile)
{
    IniFile ini;
    ini.setText("; comment kept\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    ini.write("A", "z", "3");
    ini.write("C", "w", "");
    EXPECT_EQ(ini.text(), "; comment kept\r\n[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n[C]\r\nw=\r\n");
}

TEST(IniFile, UntouchedLinesAreWrittenBackExactly)
{
    IniFile ini;
    ini.setText("top text\n[A]\n  x = 1 \n[B]\ny=2\n");
    ini.write("B", "y", "5");
    EXPECT_EQ(ini.text(), "top text\r\n[A]\r\n  x = 1 \r\n[B]\r\ny=5\r\n");
}

TEST(IniFile, RemovesKeysAndSections)
{
    IniFile ini;
    ini.setText("[A]\nx=1\ny=2\n[B]\nz=3\n");
    ini.removeKey("a", "X");
    ini.removeSection("b");
    EXPECT_EQ(ini.text(), "[A]\r\ny=2\r\n");
    EXPECT_EQ(ini.sections(), QStringList{"A"});
    EXPECT_EQ(ini.keys("A"), QStringList{"y"});
}

TEST(IniFile, ReadIntTakesLeadingDigitsLikeTheProfileFunctions)
{
    IniFile ini;
    ini.setText("[C]\na=42\nb=12abc\nc=abc\nd=-7\ne=\n");
    EXPECT_EQ(ini.readInt("C", "a", 9), 42);
    EXPECT_EQ(ini.readInt("C", "b", 9), 12);
    EXPECT_EQ(ini.readInt("C", "c", 9), 0);
    EXPECT_EQ(ini.readInt("C", "d", 9), -7);
    EXPECT_EQ(ini.readInt("C", "e", 9), 0);
    EXPECT_EQ(ini.readInt("C", "missing", 9), 9);
}

TEST(IniFile, SaveWritesCrLfAndLoadReadsItBack)
{
    TempDir dir;
    IniFile ini(dir.file("Cfg/Config.ini"));
    ini.write("Config", "server_port", "4000");
    ini.write("Config", "password", "");
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(dir.read("Cfg/Config.ini"), "[Config]\r\nserver_port=4000\r\npassword=\r\n");
    EXPECT_FALSE(ini.isDirty());
    IniFile again(dir.file("Cfg/Config.ini"));
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.readInt("config", "SERVER_PORT", 0), 4000);
    EXPECT_TRUE(again.hasKey("Config", "password"));
}

TEST(IniFile, TheFirstSectionOrKeyMatchingWithoutRegardToCaseWinsWhateverTheSpelling)
{
    IniFile ini;
    ini.setText("[abc]\nk=1\nK=2\n[ABC]\nk=3\n");
    for (const char *section : {"abc", "ABC", "Abc"}) {
        SCOPED_TRACE(section);
        EXPECT_EQ(ini.read(section, "k"), "1");
        EXPECT_EQ(ini.read(section, "K"), "1");
    }
    ini.write("ABC", "K", "9");
    EXPECT_EQ(ini.text(), "[abc]\r\nk=9\r\nK=2\r\n[ABC]\r\nk=3\r\n");
    ini.removeSection("abc");
    EXPECT_EQ(ini.read("abc", "k"), "3");
    ini.write("x", "a", "1");
    ini.write("X", "A", "2");
    EXPECT_EQ(ini.read("x", "a"), "2");
    EXPECT_EQ(ini.keys("X"), QStringList{"a"});
}

TEST(IniFile, WriteSaysWhetherTheDocumentChanged)
{
    IniFile ini;
    ini.setText("[A]\r\nx=1\r\n");
    EXPECT_FALSE(ini.write("a", "X", " 1 ")) << "the same value, trimmed";
    EXPECT_TRUE(ini.write("A", "x", "2"));
    EXPECT_TRUE(ini.write("A", "y", "")) << "a new key, even empty";
    EXPECT_TRUE(ini.write("B", "z", "")) << "a new section";
    EXPECT_FALSE(ini.write("B", "z", ""));
}

/*
 * Tests SettingsStore, which reads Config.ini into its general, sounds and scope groups and writes
 * single keys back to the file at once. Missing keys or a missing file give defaults, and some
 * sizes have lower bounds. The server port, alive time and log keeping days are checked against
 * their allowed values, and each falls back as its test shows.
 */
#include "monitor/core/SettingsStore.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

TEST(SettingsStore, MissingFileGivesTheDefaultsOfMissingKeys)
{
    TempDir dir;
    // The second argument is the font name used when the file gives none.
    SettingsStore store(dir.file("Cfg/Config.ini"), "Sans");
    store.loadAll();
    EXPECT_EQ(store.general.serverPort, 4000);
    EXPECT_EQ(store.general.aliveTime, 3);
    EXPECT_EQ(store.general.treeWidth, 148);
    EXPECT_FALSE(store.general.deviceLog);
    EXPECT_EQ(store.scope.txFontColor, 16777215u);
    EXPECT_EQ(store.scope.rxFontColor, 65535u);
    EXPECT_EQ(store.scope.txBackColor, 0u);
    EXPECT_EQ(store.scope.fontSize, 14);
    EXPECT_EQ(store.scope.fontName, "Sans");
    EXPECT_TRUE(store.sounds.connectError.isEmpty());
    // Loading only reads the file, so a missing file is not created.
    EXPECT_FALSE(dir.exists("Cfg/Config.ini"));
}

TEST(SettingsStore, ReadsKeysWithLowerBoundsOnSizes)
{
    TempDir dir;
    // The section names here are in lower case, while the writes elsewhere use "Config", so the
    // lookups must ignore case.
    dir.write("Cfg/Config.ini",
              "[config]\r\nserver_port=5001\r\ntree_width=50\r\nform_width=500\r\nform_height=300\r\nAlive_time=10\r\n"
              "[log]\r\nDeviceLog=1\r\nPortLog=0\r\n[Sound]\r\nconnect_error=Beep\r\nconnect_ok=ok.wav\r\n"
              "[Scope]\r\nfontName=Mono\r\nfontSize=9\r\nfontStyle=3\r\nrxBackColor=255\r\n");
    SettingsStore store(dir.file("Cfg/Config.ini"));
    store.loadAll();
    EXPECT_EQ(store.general.serverPort, 5001);
    // tree_width 50 is raised to 100 and form_height 300 to 400, while form_width 500 is kept.
    // Keys left out of the file keep their defaults, as txFontColor shows.
    EXPECT_EQ(store.general.treeWidth, 100);
    EXPECT_EQ(store.general.formWidth, 500);
    EXPECT_EQ(store.general.formHeight, 400);
    EXPECT_EQ(store.general.aliveTime, 10);
    EXPECT_TRUE(store.general.deviceLog);
    EXPECT_FALSE(store.general.portLog);
    EXPECT_EQ(store.sounds.connectError, "Beep");
    EXPECT_EQ(store.sounds.connectOk, "ok.wav");
    EXPECT_EQ(store.scope.fontName, "Mono");
    EXPECT_EQ(store.scope.fontStyle, 3);
    EXPECT_EQ(store.scope.rxBackColor, 255u);
    EXPECT_EQ(store.scope.txFontColor, 16777215u);
}

TEST(SettingsStore, WritesGoThroughToDiskAtOnce)
{
    TempDir dir;
    SettingsStore store(dir.file("Cfg/Config.ini"));
    // write stores the text as given, without checking it as a port. The file is created with CR
    // LF lines and with the section in the case passed.
    ASSERT_TRUE(store.write("Config", "server_port", "70000"));
    ASSERT_TRUE(store.writeInt("Config", "Alive_time", 5));
    EXPECT_EQ(dir.read("Cfg/Config.ini"), "[Config]\r\nserver_port=70000\r\nAlive_time=5\r\n");
    EXPECT_EQ(store.read("config", "ALIVE_TIME"), "5");
}

TEST(SettingsStore, AServerPortMustBeAWholeNumberFrom1To65535)
{
    struct Case { const char *text; int port; };
    const Case cases[] = {
        {"4000", 4000}, {"1", 1},     {"65535", 65535}, {"04000", 4000}, {"0", 0},     {"65536", 0}, {"70000", 0},
        {"-1", 0},      {"+4000", 0}, {"", 0},          {"abc", 0},      {"40a", 0},   {"4000.0", 0}, {"4 000", 0},
        {"99999999999999999999", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SettingsStore::portNumber(c.text).value_or(0), c.port) << c.text;

    TempDir dir;
    SettingsStore store(dir.file("Cfg/Config.ini"));
    for (const Case &c : cases) {
        dir.write("Cfg/Config.ini", QByteArray("[Config]\r\nserver_port=") + c.text + "\r\n");
        store.loadGeneral();
        // Leading digits ("40a" as 40) or 0 (a random port) would be no port the devices know.
        EXPECT_EQ(store.general.serverPort, c.port) << c.text;
        // The raw text is kept even when the number is rejected and the port is set to 0.
        EXPECT_EQ(store.general.serverPortText, c.text) << c.text;
    }
    dir.write("Cfg/Config.ini", "[Config]\r\nAlive_time=3\r\n");
    store.loadGeneral();
    // With no server_port key, both the number and the text fall back to 4000.
    EXPECT_EQ(store.general.serverPort, 4000);
    EXPECT_EQ(store.general.serverPortText, "4000");
}

// The alive time is what the settings dialog allows, 2 to 10 seconds; anything
// else (a hand-edited file) gives the default, never a sweep every second.
TEST(SettingsStore, AliveTimeOutsideTwoToTenOrNotANumberIsThree)
{
    const std::pair<const char *, int> cases[] = {
        {"2", 2}, {"10", 10}, {" 7 ", 7}, {"0", 3}, {"1", 3}, {"11", 3}, {"-4", 3},
        {"", 3},  {"abc", 3}, {"5s", 3},  {"2.5", 3}, {"99999999999", 3},
    };
    // Blanks around the number are ignored. Units, decimals, and numbers out of range or too long
    // all give 3.
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text);
        TempDir dir;
        dir.write("Cfg/Config.ini", QByteArray("[Config]\r\nAlive_time=") + text + "\r\n");
        SettingsStore store(dir.file("Cfg/Config.ini"));
        store.loadGeneral();
        EXPECT_EQ(store.general.aliveTime, expected);
    }
}

TEST(SettingsStore, LogKeepDaysDefaultsTo365AndZeroKeepsEverything)
{
    const std::pair<const char *, int> cases[] = {
        {nullptr, 365}, {"30", 30}, {"0", 0}, {" 1 ", 1}, {"-3", 365}, {"", 365}, {"many", 365},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text ? text : "(missing)");
        TempDir dir;
        // The null case writes the section without the key, so the default for a missing key is
        // tested apart from an empty value.
        dir.write("Cfg/Config.ini", text ? QByteArray("[Log]\r\nKeepDays=") + text + "\r\n" : QByteArray("[Log]\r\n"));
        SettingsStore store(dir.file("Cfg/Config.ini"));
        store.loadGeneral();
        EXPECT_EQ(store.general.logKeepDays, expected);
    }
}

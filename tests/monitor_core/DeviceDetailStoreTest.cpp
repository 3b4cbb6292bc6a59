/*
 * Tests itemValue, which finds a key in semicolon-separated "Key=value" text. It also tests
 * DeviceDetailStore, a per-MAC store of keys that is kept in memory and written out only on flush.
 * Section and key names match without regard to case, and isDirty turns true only when a write
 * changes a value or adds a key. resetAliveAtStartup rewrites the file itself and keeps unflushed
 * writes in memory. storePortConfiguration turns a port item list into PORT_nn_ keys and accepts
 * only port numbers 1 to 16.
 */
#include "monitor/core/DeviceDetailStore.h"
#include "monitor/core/ItemText.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

TEST(ItemText, FirstItemThatBeginsWithTheKeyUpToTheNextSemicolon)
{
    struct Case {
        const char *name;
        QString text, key, value;
    };
    // A key counts only where an item begins, after any spaces, so "DNS=" is not found inside
    // "DDNS=" and "No=" not inside "Socket_No=". The value runs to the next ';' or to the end of
    // the text, with inner spaces kept.
    const Case cases[] = {
        {"middle item", "Ports=4;Model=CB-4;IP=10.0.0.2", "Model=", "CB-4"},
        {"last item runs to the end", "Ports=4;IP=10.0.0.2", "IP=", "10.0.0.2"},
        {"missing key", "Ports=4", "Name=", ""},
        {"empty value", "Name=;Ports=4", "Name=", ""},
        {"DDNS before DNS still gives the DNS value", "DDNS=dd.example;DNS=8.8.8.8", "DNS=", "8.8.8.8"},
        {"Socket_No before No still gives the port", "Socket_No=4001;No=3", "No=", "3"},
        {"key only inside another item", "DDNS=x", "DNS=", ""},
        {"spaces before a key", "Ports=4; Name=A", "Name=", "A"},
        {"case-sensitive", "name=x;Name=y", "Name=", "y"},
        {"spaces kept", "No= 3 ;Name=A", "No=", " 3 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(itemValue(c.text, c.key), c.value);
    }
}

TEST(DeviceDetailStore, WritesStayInMemoryUntilFlushAndOnlyChangesMakeItDirty)
{
    TempDir dir;
    DeviceDetailStore store(dir.file("Cfg/DeviceDetail.ini"));
    ASSERT_TRUE(store.load());
    EXPECT_FALSE(store.isDirty());
    // The file was missing at load. It stays missing after this write and appears only on flush.
    store.write("0011223344AA", "PORT_LED_01", "02");
    EXPECT_TRUE(store.isDirty());
    EXPECT_EQ(store.read("0011223344AA", "PORT_LED_01"), "02");
    EXPECT_FALSE(dir.exists("Cfg/DeviceDetail.ini")) << "no write per key";

    ASSERT_TRUE(store.flush());
    EXPECT_FALSE(store.isDirty());
    // A flush writes the section name in brackets and each key=value on its own CRLF-ended line.
    EXPECT_EQ(dir.read("Cfg/DeviceDetail.ini"), "[0011223344AA]\r\nPORT_LED_01=02\r\n");

    // A lower-case key finds the stored upper-case one, and an unchanged value leaves the store
    // clean.
    store.write("0011223344AA", "port_led_01", "02");
    EXPECT_FALSE(store.isDirty()) << "same value, any key case";
    // An empty value still makes the store dirty, because the key did not exist before.
    store.write("0011223344AA", "PORT_COUNT_TX_01", "");
    EXPECT_TRUE(store.isDirty()) << "a new empty key is a change";
    ASSERT_TRUE(store.flush());
    store.write("0011223344AA", "PORT_COUNT_TX_01", "");
    EXPECT_FALSE(store.isDirty());
    EXPECT_TRUE(store.flush()) << "nothing to write is success";

    // Removing the only section leaves an empty file behind, not a deleted one.
    store.removeSection("0011223344AA");
    EXPECT_TRUE(store.isDirty());
    store.flush();
    EXPECT_EQ(dir.read("Cfg/DeviceDetail.ini"), "");
}

TEST(DeviceDetailStore, LoadReadsWhatAnotherRunWrote)
{
    TempDir dir;
    dir.write("DeviceDetail.ini", "[0011223344AA]\r\nALIVE=YES\r\nSTART_TIME=2024/01/02 03:04:05\r\n");
    DeviceDetailStore store(dir.file("DeviceDetail.ini"));
    ASSERT_TRUE(store.load());
    // A lower-case MAC and key find upper-case entries, and an unknown section gives an empty
    // string.
    EXPECT_EQ(store.read("0011223344aa", "start_time"), "2024/01/02 03:04:05");
    EXPECT_EQ(store.read("AABBCCDDEEFF", "ALIVE"), "");
}

TEST(DeviceDetailStore, StartupResetTurnsEveryAliveYesIntoNoInAnyCase)
{
    TempDir dir;
    // Four lines are matched: the one in the comment line, [A]'s, [B]'s "alive=yes" and [C]'s
    // "Alive=Yes". [C]'s "ALIVE=NO" is left alone, and every rewritten line comes out as
    // upper-case "ALIVE=NO".
    const QByteArray before = "; comment ALIVE=YES\r\n[A]\r\nALIVE=YES\r\nPORT_LED_01=02\r\n[B]\r\nalive=yes\r\n"
                              "[C]\r\nALIVE=NO\r\nAlive=Yes\r\n";
    dir.write("DeviceDetail.ini", before);
    DeviceDetailStore store(dir.file("DeviceDetail.ini"));
    ASSERT_TRUE(store.load());
    EXPECT_EQ(store.resetAliveAtStartup(), 4);
    EXPECT_EQ(dir.read("DeviceDetail.ini"),
              "; comment ALIVE=NO\r\n[A]\r\nALIVE=NO\r\nPORT_LED_01=02\r\n[B]\r\nALIVE=NO\r\n"
              "[C]\r\nALIVE=NO\r\nALIVE=NO\r\n");
    EXPECT_EQ(store.read("B", "ALIVE"), "NO") << "memory follows the file";
    // The file is written straight away and memory is updated to match, so nothing is left
    // pending.
    EXPECT_FALSE(store.isDirty());

    TempDir empty;
    DeviceDetailStore none(empty.file("DeviceDetail.ini"));
    // With no file there is nothing to reset: the count is 0 and no file is created.
    EXPECT_EQ(none.resetAliveAtStartup(), 0);
    EXPECT_FALSE(empty.exists("DeviceDetail.ini"));
}

TEST(DeviceDetailStore, StartupResetKeepsPendingWrites)
{
    TempDir dir;
    dir.write("DeviceDetail.ini", "[A]\r\nALIVE=YES\r\n");
    DeviceDetailStore store(dir.file("DeviceDetail.ini"));
    store.load();
    // This START_TIME write is pending when the reset rewrites the file; it must survive alongside
    // the new ALIVE=NO.
    store.write("A", "START_TIME", "now");
    EXPECT_EQ(store.resetAliveAtStartup(), 1);
    EXPECT_EQ(store.read("A", "START_TIME"), "now");
    EXPECT_EQ(store.read("A", "ALIVE"), "NO");
}

TEST(DeviceDetailStore, StorePortConfigurationTable)
{
    struct Case {
        const char *name;
        QString text;
        int port;
        QString nn, portName, socketNo, protocol;
    };
    // The returned port gives nn zero-padded to two digits, for example "No= 3" gives 3 and the
    // key "PORT_03_NAME". In the last case "Socket_No=7" comes first, but "No=" is taken only
    // where an item begins.
    const Case cases[] = {
        {"No= with a leading space", "No= 3;Name=Press;Socket_No=4001;Protocol=TCP Server", 3, "03", "Press", "4001",
         "TCP Server"},
        {"two-digit port", "No=12;Name=;Socket_No=;Protocol=UDP", 12, "12", "", "", "UDP"},
        {"missing items give empty values", "No=16", 16, "16", "", "", ""},
        {"keys count where an item begins: Socket_No= before No=", "Socket_No=7;No=2;Name=X", 2, "02", "X", "7", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        DeviceDetailStore store(dir.file("DeviceDetail.ini"));
        EXPECT_EQ(store.storePortConfiguration("0011223344AA", c.text), c.port);
        EXPECT_TRUE(store.isDirty());
        EXPECT_EQ(store.read("0011223344AA", "PORT_" + c.nn + "_NAME"), c.portName);
        EXPECT_EQ(store.read("0011223344AA", "PORT_" + c.nn + "_SOCKET_NO"), c.socketNo);
        EXPECT_EQ(store.read("0011223344AA", "PORT_" + c.nn + "_PROTOCOL"), c.protocol);
        store.flush();
        // Items missing from the text are still stored as keys with empty values, so PROTOCOL=
        // always reaches the file.
        EXPECT_TRUE(dir.read("DeviceDetail.ini").contains("PORT_" + c.nn.toLatin1() + "_PROTOCOL="));
    }
}

TEST(DeviceDetailStore, PortConfigurationWithoutAPortNumberFrom1To16WritesNothing)
{
    TempDir dir;
    DeviceDetailStore store(dir.file("DeviceDetail.ini"));
    // These are rejected: no No= item, an empty value, a value not made of digits alone, 0, "00",
    // anything above 16, and "No=91" after "Socket_No=1". The last shows the Socket_No value is
    // never read as the port. Each call returns -1 and leaves the store clean.
    for (const char *text : {"Name=A;Protocol=TCP", "No=;Name=A", "No=x3;Name=A", "No=-1;Name=A", "No=3x", "No=0;Name=A",
                             "No=17;Name=A", "No=255;Name=A", "No=00;Name=A", "Socket_No=1;No=91;Name=A"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(store.storePortConfiguration("0011223344AA", text), -1);
        EXPECT_FALSE(store.isDirty());
    }
}

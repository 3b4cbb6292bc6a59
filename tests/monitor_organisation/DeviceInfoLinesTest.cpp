/*
 * Checks how a device-information payload becomes display lines. The payload is split at
 * semicolons, and a trailing line end or NUL is dropped. Line breaks and bytes that are not UTF-8
 * are written as backslash escapes. The value of any key ending in Name= is decoded as UTF-8 on
 * its own, after a character cut at the payload's end is dropped. An empty name stays an empty
 * line value.
 */
#include "monitor/organisation/DeviceInfoLines.h"

#include <gtest/gtest.h>

namespace {
QString utf8(const char *text) { return QString::fromUtf8(text); }
} // namespace

TEST(DeviceInfoLines, EachItemIsALineAndTheNameIsDecodedOnItsOwn)
{
    // Each case pairs a raw payload with the lines expected from it. The `what` text labels the
    // case in the failure message.
    const struct {
        const char *what;
        QByteArray payload;
        QStringList lines;
    } cases[] = {
        {"plain", "Ports=4;Model=CB-4;Name=Boiler", {"Ports=4", "Model=CB-4", "Name=Boiler"}},
        {"a whole UTF-8 name", "Name=\xED\x95\x9C;IP=10.0.0.7", {utf8("Name=한"), "IP=10.0.0.7"}},
        // The payload as a whole is no UTF-8: the name still is, once its cut
        // character is dropped, and no other item turns into byte-by-byte text.
        {"a name cut after one character", "Name=\xED\x95\x9C\xED\x95;Model=CB-4",
         {utf8("Name=한"), "Model=CB-4"}},
        {"a name cut after one byte of its second character", "Ports=2;Name=\xED\x95\x9C\xED;Line=DHCP",
         {"Ports=2", utf8("Name=한"), "Line=DHCP"}},
        {"blanks before the key", "IP=1.2.3.4; Name=\xED\x95\x9C\xED\x95", {"IP=1.2.3.4", utf8(" Name=한")}},
        {"a key that only ends in Name=", "Host_Name=\xED\x95\x9C", {utf8("Host_Name=한")}},
        {"a name no cut makes readable", "Name=\xFF\xFE\xFD\xFC\xFB;Ports=4", {"Name=\\xFF\\xFE\\xFD\\xFC\\xFB", "Ports=4"}},
        {"other bytes that are no UTF-8", "Model=CB\xFF;Name=A", {"Model=CB\\xFF", "Name=A"}},
        {"a line break inside an item", "Name=Line\r\nFORGED=1;Ports=4", {"Name=Line\\r\\nFORGED=1", "Ports=4"}},
        {"the answer's own line end", "Ports=4;Kernel_Version=4.4\r\n", {"Ports=4", "Kernel_Version=4.4"}},
        {"a terminating NUL", QByteArray("Ports=4;Name=A\0", 15), {"Ports=4", "Name=A"}},
        {"an empty name", "Name=;Ports=4", {"Name=", "Ports=4"}},
    };
    // Cases run independently, so one failing case does not hide the others.
    for (const auto &c : cases)
        EXPECT_EQ(DeviceInfoLines::fromPayload(c.payload), c.lines) << c.what;
}

/*
 * Checks how requests are framed as four bytes (0x02, command, argument, 0x03), built either from
 * numeric values or from hex text. It also checks how PortText moves port numbers 1 to 16 between
 * the number, the two-digit hex argument sent in the frame and the two-digit decimal text.
 */
#include "monitor/core/RequestFrame.h"

#include <gtest/gtest.h>

TEST(RequestFrame, FixedRequestsAreFourExactBytes)
{
    struct Case {
        const char *name;
        quint8 command, argument;
        const char *hex;
    };
    const Case cases[] = {
        {"clear all port counters", Command::CountersClear, 0, "02400003"},
        {"alive request", Command::AliveRequest, 0, "02880003"},
        {"reboot", Command::Reboot, 0, "02990003"},
        {"start reply", Command::DeviceInfoRequest, 0, "02100003"},
        {"port configuration of port 12", Command::PortConfigurationRequest, 12, "02110C03"},
        {"scope start of port 16", Command::ScopeStart, 16, "02201003"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Port 12 becomes argument byte 0x0C and port 16 becomes 0x10, so the argument byte is the
        // port number itself.
        EXPECT_EQ(RequestFrame::build(c.command, c.argument), QByteArray::fromHex(c.hex));
    }
}

TEST(RequestFrame, BuildFromTextUsesHexToBytesForBothParts)
{
    EXPECT_EQ(RequestFrame::buildFromText("40", "00"), QByteArray::fromHex("02400003"));
    EXPECT_EQ(RequestFrame::buildFromText("30", "0c"), QByteArray::fromHex("02300C03"));
    // argumentForPort(10) gives "0A", which buildFromText parses as hex into the byte 0x0A.
    EXPECT_EQ(RequestFrame::buildFromText("11", PortText::argumentForPort(10)), QByteArray::fromHex("02110A03"));
    // An argument that is no hex text still gives four bytes (the zero byte).
    EXPECT_EQ(RequestFrame::buildFromText("21", "xx"), QByteArray::fromHex("02210003"));
}

TEST(PortText, ConversionsBetweenNumberHexAndDecimal)
{
    struct Case {
        int port;
        const char *argument; // hex
        const char *decimal;
    };
    const Case cases[] = {{1, "01", "01"},   {9, "09", "09"},   {10, "0A", "10"}, {11, "0B", "11"},
                          {12, "0C", "12"}, {15, "0F", "15"}, {16, "10", "16"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(PortText::argumentForPort(c.port), c.argument);
        EXPECT_EQ(PortText::hexToDecimal(c.argument), c.decimal);
        EXPECT_EQ(PortText::decimalToArgument(c.decimal), c.argument);
    }
    // Ports 0 to 16 give two upper-case hex digits, and anything outside that range gives empty
    // text.
    EXPECT_EQ(PortText::argumentForPort(0), "00");
    EXPECT_EQ(PortText::argumentForPort(17), "");
    EXPECT_EQ(PortText::argumentForPort(-1), "");
    // Other texts pass unchanged.
    for (const char *text : {"00", "11", "FF", "", "1A", "0a"})
        EXPECT_EQ(PortText::hexToDecimal(text), text);
    // Only the two-digit texts of ports 1 to 16 are converted. So "17" is left as it is, and "0A"
    // passes decimalToArgument unchanged because it is no decimal text.
    for (const char *text : {"00", "09", "17", "0A", ""})
        EXPECT_EQ(PortText::decimalToArgument(text), text);
}

TEST(PortText, PortTwelveTravelsAsHexCAndIsFiledAsTwelve)
{
    const QByteArray request = RequestFrame::buildFromText("72", PortText::argumentForPort(12));
    // Index 2 is the argument byte, after the leading 0x02 and the command.
    EXPECT_EQ(quint8(request.at(2)), 0x0C);
    EXPECT_EQ(PortText::hexToDecimal("0C"), "12");
}

/*
 * Checks Ipv4Address::plain. It accepts only four dot-separated decimal parts from 0 to 255, with
 * optional surrounding spaces, and returns them without leading zeros. Options, extra text, other
 * bases, signs and digits of other scripts give no value.
 */
#include "common/Ipv4Address.h"

#include <gtest/gtest.h>

TEST(Ipv4Address, FourDecimalNumbersUpTo255AreAnAddressInTheirPlainForm)
{
    const std::pair<QString, QString> cases[] = {
        {"10.0.0.7", "10.0.0.7"},
        {"255.255.255.255", "255.255.255.255"},
        {"0.0.0.0", "0.0.0.0"},
        {" 127.0.0.8 ", "127.0.0.8"},
        {"010.000.0.07", "10.0.0.7"}, // read in decimal, never as octal
    };
    for (const auto &[text, plain] : cases) {
        SCOPED_TRACE(text.toStdString());
        ASSERT_TRUE(Ipv4Address::plain(text).has_value());
        EXPECT_EQ(*Ipv4Address::plain(text), plain);
    }
}

TEST(Ipv4Address, AnythingElseIsNoAddress)
{
    const QString cases[] = {
        "--trace=/tmp/victim", // an option to telnet
        "-l root 10.0.0.7",
        "10.0.0.7 -l root",
        "10.0.0.7/evil",
        "10.0.0.7\r\nFORGED",
        "10.0.0",
        "10.0.0.7.1",
        "10.0.0.256",
        "10..0.7",
        "10.0.0.-1",
        "10.0.0.+7",
        "0x0A.0.0.7",
        "1e1.0.0.7",
        "0010.0.0.7",
        "١٠.0.0.7", // digits of another script
        "localhost",
        "",
    };
    // "010" is accepted but "0010" is refused, so a part may have at most three digits.
    for (const QString &text : cases)
        EXPECT_FALSE(Ipv4Address::plain(text).has_value()) << text.toStdString();
}

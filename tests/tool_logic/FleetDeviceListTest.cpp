/*
 * Table-driven check of FleetDeviceList::parse. Each case gives the text of a device list and
 * either the devices expected, written as the normalized MAC followed by the address or '-' when
 * there is none, or the text that the error must contain. A refused list must return false and
 * leave devices empty.
 */
#include "tool/logic/FleetDeviceList.h"

#include <gtest/gtest.h>

namespace {
struct ListCase {
    const char *name;
    const char *text;
    QStringList expected; // "MAC address" per device; empty: refused
    const char *errorContains;
};

class FleetDeviceListParse : public ::testing::TestWithParam<ListCase> {};

TEST_P(FleetDeviceListParse, ReadsEveryFormOrNamesTheLine)
{
    const ListCase &c = GetParam();
    QList<FleetDevice> devices;
    QString error;
    // "devices.txt" is only the name put into error messages, since the text itself is passed in.
    const bool ok = FleetDeviceList::parse(QByteArray(c.text), "devices.txt", devices, error);
    if (c.expected.isEmpty()) {
        EXPECT_FALSE(ok);
        EXPECT_TRUE(devices.isEmpty());
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorContains))) << error.toStdString();
        return;
    }
    ASSERT_TRUE(ok) << error.toStdString();
    QStringList got;
    for (const FleetDevice &d : devices)
        got << (d.mac + " " + (d.address.isNull() ? QString("-") : d.address.toString()));
    EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FleetDeviceListParse,
    ::testing::Values(
        ListCase{"macs_in_every_spelling", "00-1A-2B-3C-4D-5E\n00:1a:2b:3c:4d:5f\r\n001A2B3C4D60\n",
                 {"00-1A-2B-3C-4D-5E -", "00-1A-2B-3C-4D-5F -", "00-1A-2B-3C-4D-60 -"}, ""},
        ListCase{"mac_and_address", "# site A\n\n00-1A-2B-3C-4D-5E 10.1.0.7\n00-1A-2B-3C-4D-5F,010.1.0.8\n",
                 {"00-1A-2B-3C-4D-5E 10.1.0.7", "00-1A-2B-3C-4D-5F 10.1.0.8"}, ""},
        ListCase{"search_output",
                 "CB-1100\t02-CB-00-00-00-01\t2.4.1\tBoiler 01\t127.0.1.1\t255.0.0.0\t127.0.0.1\t127.0.0.1\n"
                 "CB-2200\t02-CB-00-00-00-02\t2.4.1\t\t0.0.0.0\t255.0.0.0\t127.0.0.1\t127.0.0.1\n",
                 {"02-CB-00-00-00-01 127.0.1.1", "02-CB-00-00-00-02 -"}, ""},
        ListCase{"not_a_mac", "00-1A-2B-3C-4D-5E\nprinter\n", {}, "devices.txt line 2: 'printer' is not a MAC address"},
        ListCase{"bad_address", "00-1A-2B-3C-4D-5E 10.0.0.300\n", {}, "line 1: '10.0.0.300' is not an IPv4 address"},
        ListCase{"three_words", "00-1A-2B-3C-4D-5E 10.0.0.3 extra\n", {}, "line 1: expected a MAC address"},
        ListCase{"listed_twice", "00-1A-2B-3C-4D-5E\n\n00:1A:2B:3C:4D:5E 10.0.0.1\n", {},
                 "line 3: 00-1A-2B-3C-4D-5E is listed twice (first on line 1)"},
        ListCase{"nothing", "# only a comment\n\n", {}, "devices.txt lists no device"}),
    [](const auto &info) { return std::string(info.param.name); });
} // namespace

/*
 * Reads typed address ranges and checks how many host addresses a sweep would visit in them. A
 * range can be a network with a prefix, first-last, first with a short last octet, or one address.
 * A table of texts gives either the first and last address read or part of the refusal message.
 * Other tests count hosts across reserved blocks and read a hosts file line by line.
 */
#include "tool/logic/AddressRange.h"
#include "tool/logic/AddressSweep.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>


namespace {
// Prints a 32-bit address in dotted form, so expectations can be written as text.
QString text(quint32 address) { return QHostAddress(address).toString(); }

struct RangeCase {
    const char *name;
    const char *typed;
    const char *first; // nullptr: refused
    const char *last;
    // Checked only when the text is refused; it is empty for ranges that read.
    const char *errorContains;
};

class AddressRangeParse : public ::testing::TestWithParam<RangeCase> {};

TEST_P(AddressRangeParse, ReadsTheRangeOrSaysWhyNot)
{
    const RangeCase &c = GetParam();
    QString error;
    const auto range = AddressRange::parse(QString::fromUtf8(c.typed), &error);
    if (!c.first) {
        // The streamed message is built only when the assertion fails, which is when a range was
        // read, so range-> is valid there.
        ASSERT_FALSE(range.has_value()) << c.typed << " read as " << text(range->first()).toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorContains))) << error.toStdString();
        return;
    }
    ASSERT_TRUE(range.has_value()) << error.toStdString();
    EXPECT_EQ(text(range->first()), c.first);
    EXPECT_EQ(text(range->last()), c.last);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AddressRangeParse,
    ::testing::Values(
        RangeCase{"slash22_without_network_and_broadcast", "10.1.0.0/22", "10.1.0.1", "10.1.3.254", ""},
        RangeCase{"host_bits_given_take_the_whole_network", "10.1.2.77/24", "10.1.2.1", "10.1.2.254", ""},
        RangeCase{"slash31_keeps_both", "10.1.2.4/31", "10.1.2.4", "10.1.2.5", ""},
        RangeCase{"slash32_is_one_address", "10.1.2.4/32", "10.1.2.4", "10.1.2.4", ""},
        RangeCase{"slash30_two_hosts", "10.1.2.4/30", "10.1.2.5", "10.1.2.6", ""},
        RangeCase{"first_dash_last", "10.1.0.10-10.1.0.80", "10.1.0.10", "10.1.0.80", ""},
        RangeCase{"short_last", "10.1.0.10-80", "10.1.0.10", "10.1.0.80", ""},
        RangeCase{"across_octets", "10.1.0.250-10.1.1.5", "10.1.0.250", "10.1.1.5", ""},
        RangeCase{"one_address", "127.0.1.7", "127.0.1.7", "127.0.1.7", ""},
        RangeCase{"blanks_around", "  10.0.0.0/30 ", "10.0.0.1", "10.0.0.2", ""},
        RangeCase{"prefix_too_long", "10.0.0.0/33", nullptr, nullptr, "is not an address range"},
        RangeCase{"prefix_missing", "10.0.0.0/", nullptr, nullptr, "is not an address range"},
        RangeCase{"prefix_not_a_number", "10.0.0.0/x", nullptr, nullptr, "is not an address range"},
        RangeCase{"octet_above_255", "10.0.0.256/24", nullptr, nullptr, "is not an address range"},
        RangeCase{"three_parts", "10.0.0/24", nullptr, nullptr, "is not an address range"},
        RangeCase{"last_before_first", "10.0.0.9-10.0.0.3", nullptr, nullptr, "the last address comes before the first"},
        RangeCase{"short_last_before_first", "10.0.0.9-3", nullptr, nullptr, "the last address comes before the first"},
        RangeCase{"short_last_above_255", "10.0.0.9-300", nullptr, nullptr, "is not an address range"},
        RangeCase{"negative_octet", "10.0.-1.0/24", nullptr, nullptr, "is not an address range"},
        RangeCase{"a_name", "printer.local", nullptr, nullptr, "is not an address range"},
        RangeCase{"empty", "", nullptr, nullptr, "is not an address range"},
        RangeCase{"ipv6", "::1/128", nullptr, nullptr, "is not an address range"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AddressRange, HostCountLeavesOutWhatHoldsNoHost)
{
    const auto slash22 = *AddressRange::parse("127.0.0.0/22");
    EXPECT_EQ(slash22.size(), 1022u);
    EXPECT_EQ(AddressSweep::hostCount({slash22}), 1022u);
    // 0.0.0.0/8 and 224.0.0.0 upwards are never swept.
    EXPECT_EQ(AddressSweep::hostCount({*AddressRange::parse("0.0.0.0/7")}), 16777215u /* 1.0.0.0 to 1.255.255.254 */);
    EXPECT_EQ(AddressSweep::hostCount({*AddressRange::parse("223.255.255.250-224.0.0.20")}), 6u);
    EXPECT_EQ(AddressSweep::hostCount({*AddressRange::parse("0.0.0.0/0")}), 0xDFFFFFFFu - 0x01000000u + 1u);
    EXPECT_FALSE(AddressRange::isHostAddress(0x00000001u));
    EXPECT_FALSE(AddressRange::isHostAddress(0xE0000001u));
    EXPECT_FALSE(AddressRange::isHostAddress(0xFFFFFFFFu));
    EXPECT_TRUE(AddressRange::isHostAddress(0x7F000101u));
}

TEST(AddressRange, HostsFileTakesAddressesNetworksAndRangesAndNamesABadLine)
{
    TempDir dir;
    const QString path = dir.file("hosts.txt");
    // The comment line and the blank line are skipped, and the CRLF end is trimmed. The three
    // entries give 1, 2 (the /30 without network and broadcast) and 3 hosts.
    dir.write("hosts.txt", "# the far site\n10.9.0.5\n\n10.9.1.0/30\r\n10.9.2.1-3\n");
    QList<AddressRange> ranges;
    QString error;
    ASSERT_TRUE(AddressRange::readList(path, ranges, error)) << error.toStdString();
    EXPECT_EQ(AddressSweep::hostCount(ranges), 1u + 2u + 3u);

    dir.write("hosts.txt", "10.9.0.5\n10.9.0.300\n");
    ranges.clear();
    EXPECT_FALSE(AddressRange::readList(path, ranges, error));
    // The message names the file and the one-based line that holds 10.9.0.300.
    EXPECT_TRUE(error.contains("hosts.txt line 2")) << error.toStdString();
}
} // namespace

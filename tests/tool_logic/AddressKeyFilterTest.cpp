/*
 * Checks, key by key, which typed texts the address and port fields accept: digits, "%", "'",
 * backspace and the empty text pass both, and a dot passes only addresses.
 */
#include "tool/logic/AddressKeyFilter.h"

#include <gtest/gtest.h>

TEST(AddressKeyFilter, AddressAndPortKeys)
{
    struct Case { const char *typed; bool address; bool port; };
    const Case cases[] = {
        {"7", true, true},  {".", true, false}, {"%", true, true}, {"'", true, true},
        {"\b", true, true}, {"", true, true},   {"a", false, false}, {" ", false, false},
        {"-", false, false}, {":", false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AddressKeyFilter::acceptsAddressKey(c.typed), c.address) << c.typed;
        EXPECT_EQ(AddressKeyFilter::acceptsPortKey(c.typed), c.port) << c.typed;
    }
}

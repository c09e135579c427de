#include "Ip/IpV4Address.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(IpV4Address, OctetsAndWordOrders)
{
    const IpV4Address address(192, 168, 0, 1);
    // The octets 192, 168, 0 and 1 are 0xC0, 0xA8, 0x00 and 0x01, so the host word holds them from
    // the top byte down.
    EXPECT_EQ(address.getHostOrder(), 0xC0A80001u);
    const unsigned char expected[4] = {192, 168, 0, 1};
    const uint32_t word = address.getNetworkOrder();
    EXPECT_EQ(std::memcmp(&word, expected, 4), 0) << "network order keeps a first in memory";
    // Building from the network word gives back the same address, so the two orders round-trip.
    EXPECT_EQ(IpV4Address(word), address);

    IpV4Address other;
    EXPECT_EQ(other.getNetworkOrder(), 0u);
    other.setHostOrder(0xC0A80001u);
    EXPECT_EQ(other, address);
    other.setNetworkOrder(0);
    EXPECT_NE(other, address);
    EXPECT_EQ(address.toString(), "192.168.0.1");
}

struct ParseCase {
    const char* text;
    bool valid;
    uint32_t hostOrder;
};

class IpV4AddressParse : public testing::TestWithParam<ParseCase> {};

TEST_P(IpV4AddressParse, ParsesOnlyDottedQuadsAndKeepsTheOldValueOtherwise)
{
    const ParseCase& c = GetParam();
    IpV4Address address(10, 9, 8, 7);
    if (c.valid) {
        EXPECT_EQ(address.fromString(c.text), 0);
        EXPECT_EQ(address.getHostOrder(), c.hostOrder);
    } else {
        EXPECT_EQ(address.fromString(c.text), -1);
        EXPECT_EQ(address, IpV4Address(10, 9, 8, 7)) << "a failed parse must not change the value";
    }
}

// fromString returns 0 on success and -1 otherwise. Rejected inputs are null, empty text, too few
// or too many parts, octets over 255, signs, surrounding spaces, leading zeros, hex, names and
// IPv6 text.
INSTANTIATE_TEST_SUITE_P(Texts, IpV4AddressParse,
                         testing::Values(ParseCase{"192.168.0.1", true, 0xC0A80001u},
                                         ParseCase{"0.0.0.0", true, 0},
                                         ParseCase{"255.255.255.255", true, 0xFFFFFFFFu},
                                         ParseCase{nullptr, false, 0}, ParseCase{"", false, 0},
                                         ParseCase{"1.2.3", false, 0}, ParseCase{"1.2.3.4.5", false, 0},
                                         ParseCase{"256.1.1.1", false, 0}, ParseCase{"1.2.3.-4", false, 0},
                                         ParseCase{" 1.2.3.4", false, 0}, ParseCase{"1.2.3.4 ", false, 0},
                                         ParseCase{"1.2.3.04", false, 0}, ParseCase{"0x7f.0.0.1", false, 0},
                                         ParseCase{"localhost", false, 0}, ParseCase{"::1", false, 0}));

TEST(IpV4Address, ToStringNeedsRoomForTextAndNul)
{
    const IpV4Address address(255, 255, 255, 255); // the longest text, 15 characters
    char buffer[32];
    // Fifteen characters need sixteen bytes with the NUL. A size of 15 is one short, and a size of
    // 0 or a null buffer fails at once.
    ASSERT_EQ(address.toString(buffer, 16), 0);
    EXPECT_STREQ(buffer, "255.255.255.255");
    EXPECT_EQ(address.toString(buffer, 15), -1);
    EXPECT_EQ(address.toString(buffer, 0), -1);
    EXPECT_EQ(address.toString(nullptr, 16), -1);
}

struct NetmaskCase {
    IpV4Address mask;
    bool valid;
};

class IpV4AddressNetmask : public testing::TestWithParam<NetmaskCase> {};

TEST_P(IpV4AddressNetmask, OnesThenZeros)
{
    EXPECT_EQ(GetParam().mask.isValidNetmask(), GetParam().valid) << GetParam().mask.toString();
}

INSTANTIATE_TEST_SUITE_P(Masks, IpV4AddressNetmask,
                         testing::Values(NetmaskCase{IpV4Address(255, 255, 255, 0), true},
                                         NetmaskCase{IpV4Address(255, 255, 255, 255), true},
                                         NetmaskCase{IpV4Address(0, 0, 0, 0), true},
                                         NetmaskCase{IpV4Address(128, 0, 0, 0), true},
                                         NetmaskCase{IpV4Address(255, 255, 255, 252), true},
                                         NetmaskCase{IpV4Address(255, 0, 255, 0), false},
                                         NetmaskCase{IpV4Address(128, 0, 0, 1), false},
                                         NetmaskCase{IpV4Address(0, 0, 0, 255), false},
                                         NetmaskCase{IpV4Address(255, 255, 254, 255), false}));

TEST(IpV4Address, IsInRangeComparesInHostOrder)
{
    const IpV4Address address(10, 0, 1, 0);
    // Both bounds are inclusive, as the equal-bounds case that follows shows.
    EXPECT_TRUE(address.isInRange("10.0.0.255", "10.0.2.0"));
    EXPECT_TRUE(address.isInRange("10.0.1.0", "10.0.1.0"));
    // 1.0.0.11 is below 10.0.1.0 in host order but its network word is larger.
    EXPECT_FALSE(address.isInRange("1.0.0.11", "9.255.255.255"));
    // A lower bound above the address makes the check false.
    EXPECT_FALSE(address.isInRange("10.0.1.1", "10.0.2.0"));
    // An unparsable or null bound makes the check false instead of reporting an error.
    EXPECT_FALSE(address.isInRange("nonsense", "10.0.2.0"));
    EXPECT_FALSE(address.isInRange("0.0.0.0", nullptr));
}

TEST(IpV4Address, LiteralConstructor)
{
    EXPECT_EQ(IpV4Address("172.16.1.2"), IpV4Address(172, 16, 1, 2));
}

TEST(IpV4AddressDeathTest, LiteralConstructorStopsOnABrokenLiteral)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style re-runs the test binary for the dying statement. A literal with three
    // parts must end the program with a message containing "literal".
    EXPECT_DEATH(IpV4Address("192.168.0"), "literal");
}

} // namespace

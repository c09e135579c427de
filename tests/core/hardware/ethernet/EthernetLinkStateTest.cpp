/*
 * Checks the text and the comparison of EthernetLinkState. A link that is down reads Disconnected
 * whatever its other fields hold. An up link names its speed and duplex only for 10, 100 and
 * full-duplex 1000, and anything else reads Up.
 */
#include "hardware/ethernet/EthernetLinkState.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(EthernetLinkState, TextNamesSpeedAndDuplexOfALinkThatIsUp)
{
    struct Case {
        uint8_t up;
        uint8_t full;
        uint16_t speed;
        std::string text;
    };
    // Half-duplex 1000, speed 0 and speed 2500 have no name of their own and fall back to Up.
    const std::vector<Case> cases{
        {0, 0, 0, "Disconnected"},
        {0, 1, 1000, "Disconnected"},
        {1, 0, 10, "10 Mbps half-duplex"},
        {1, 1, 10, "10 Mbps full-duplex"},
        {1, 0, 100, "100 Mbps half-duplex"},
        {1, 1, 100, "100 Mbps full-duplex"},
        {1, 1, 1000, "1000 Mbps full-duplex"},
        {1, 0, 1000, "Up"},
        {1, 1, 0, "Up"},
        {1, 1, 2500, "Up"},
        // Any non-zero byte counts as set.
        {2, 3, 100, "100 Mbps full-duplex"},
    };
    for (const Case& testCase : cases) {
        const EthernetLinkState state{testCase.up, testCase.full, testCase.speed};
        EXPECT_EQ(state.toString(), testCase.text)
            << int{testCase.up} << "/" << int{testCase.full} << "/" << testCase.speed;
    }
}

TEST(EthernetLinkState, NewValueIsDownAndEqualityComparesEveryField)
{
    // A default-constructed state equals all-zero fields and reads Disconnected; changing any one
    // field breaks equality.
    const EthernetLinkState fresh;
    EXPECT_EQ(fresh, (EthernetLinkState{0, 0, 0}));
    EXPECT_STREQ(fresh.toString(), "Disconnected");
    const EthernetLinkState gigabit{1, 1, 1000};
    EXPECT_EQ(gigabit, (EthernetLinkState{1, 1, 1000}));
    EXPECT_NE(gigabit, (EthernetLinkState{0, 1, 1000}));
    EXPECT_NE(gigabit, (EthernetLinkState{1, 0, 1000}));
    EXPECT_NE(gigabit, (EthernetLinkState{1, 1, 100}));
}

} // namespace

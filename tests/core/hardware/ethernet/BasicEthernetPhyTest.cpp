/*
 * Tests BasicEthernetPhy against FakeSmi. configure sets control register 0 for negotiation or for
 * a forced speed and duplex, and refuses a forced speed above the PHY's maximum. Power-down and
 * reset change single control bits by read-modify-write. Status register 1 drives the link state,
 * and registers 2 and 3 form the identifier.
 */
#include "hardware/ethernet/BasicEthernetPhy.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "FakeSmi.hpp"

namespace {

constexpr uint8_t phy = 7;
const FakeSmi::Key control{phy, 0};
const FakeSmi::Key status{phy, 1};

struct ConfigureCase {
    const char* what;
    bool autoNegotiation;
    bool fullDuplex;
    uint16_t speed;
    uint16_t maxSpeed;
    bool resetOnConfigure;
    uint16_t before;
    // 0 for success, 1 when the forced speed is above maxSpeed.
    uint32_t result;
    // Nothing when the PHY must not be written.
    std::optional<uint16_t> written;
};

TEST(BasicEthernetPhy, ConfigureForcesOrNegotiatesTheModeWithinTheMaximumSpeed)
{
    // Traced from the cases: negotiation sets 0x1000 and leaves 0x2100 and 0x0100 as they were. A
    // forced mode clears 0x1000 and picks 0x2000 for 100, 0x0040 for 1000 or neither for 10, plus
    // 0x0100 for full duplex. Reset adds 0x8000, and other bits such as 0x0880 stay. Speeds below
    // 100 count as 10 and those below 1000 as 100, and a forced speed over maxSpeed fails with 1
    // before any write.
    const std::vector<ConfigureCase> cases{
        {"negotiation keeps speed and duplex", true, false, 10, 100, false, 0x2100, 0, 0x3100},
        {"negotiation with reset", true, true, 1000, 1000, true, 0x0000, 0, 0x9000},
        {"forced 100 full", false, true, 100, 1000, false, 0x1040, 0, 0x2100},
        {"forced 1000 half", false, false, 1000, 1000, false, 0x3100, 0, 0x0040},
        {"forced 10 full", false, true, 10, 100, false, 0x3040, 0, 0x0100},
        {"50 counts as 10", false, false, 50, 100, false, 0x3100, 0, 0x0000},
        {"999 counts as 100", false, true, 999, 100, false, 0x0000, 0, 0x2100},
        {"other bits stay", false, true, 100, 100, false, 0x0880, 0, 0x2980},
        {"forced with reset", false, true, 100, 100, true, 0x1000, 0, 0xA100},
        {"1000 on a 100 PHY", false, true, 1000, 100, false, 0x1000, 1, std::nullopt},
        {"1000 on a PHY of 999", false, true, 1000, 999, true, 0x1000, 1, std::nullopt},
        {"100 on a PHY of 50", false, true, 100, 50, false, 0x1000, 1, std::nullopt},
        {"negotiation is no forced speed", true, true, 1000, 10, false, 0x0000, 0, 0x1000},
    };
    for (const ConfigureCase& testCase : cases) {
        FakeSmi smi;
        smi.registers[control] = testCase.before;
        BasicEthernetPhy ethernetPhy(smi, phy, testCase.maxSpeed, testCase.resetOnConfigure);
        EXPECT_EQ(
            ethernetPhy.configure(testCase.autoNegotiation, testCase.fullDuplex, testCase.speed).getValue(),
            testCase.result)
            << testCase.what;
        const std::vector<FakeSmi::Access> writes = smi.writes();
        if (testCase.written) {
            ASSERT_EQ(writes.size(), 1u) << testCase.what;
            EXPECT_EQ(writes[0], (FakeSmi::Access{true, phy, 0, *testCase.written, false})) << testCase.what;
        } else {
            EXPECT_TRUE(writes.empty()) << testCase.what;
        }
    }
}

TEST(BasicEthernetPhy, ControlBitsChangeByReadModifyWrite)
{
    FakeSmi smi;
    BasicEthernetPhy ethernetPhy(smi, phy, 100, false);
    // The change from 0x1140 to 0x1940 shows that power-down is bit 0x0800 alone, and reset then
    // sets 0x8000 on top of what is there.
    smi.registers[control] = 0x1140;
    EXPECT_FALSE(ethernetPhy.setPowerDown(true).failed());
    EXPECT_EQ(smi.registers[control], 0x1940);
    EXPECT_FALSE(ethernetPhy.setPowerDown(false).failed());
    EXPECT_EQ(smi.registers[control], 0x1140);
    EXPECT_FALSE(ethernetPhy.reset().failed());
    EXPECT_EQ(smi.registers[control], 0x9140);
}

// A failed access ends the operation with 2 pushed onto the bus's code and writes nothing more.
TEST(BasicEthernetPhy, FailedAccessesPushTwoOntoTheBusCode)
{
    {
        FakeSmi smi;
        // A read error of 3 on the control register comes back as 0x32 from every operation, so no
        // read-modify-write reaches its write.
        smi.readErrors[control] = ErrorCode(3);
        BasicEthernetPhy ethernetPhy(smi, phy, 1000, false);
        EXPECT_EQ(ethernetPhy.configure(false, true, 100).getValue(), 0x32u);
        EXPECT_EQ(ethernetPhy.reset().getValue(), 0x32u);
        EXPECT_EQ(ethernetPhy.setPowerDown(true).getValue(), 0x32u);
        EXPECT_TRUE(smi.writes().empty());
    }
    {
        FakeSmi smi;
        // Here the reads succeed and the write fails, so code 4 comes back as 0x42.
        smi.writeErrors[control] = ErrorCode(4);
        BasicEthernetPhy ethernetPhy(smi, phy, 1000, false);
        EXPECT_EQ(ethernetPhy.configure(true, true, 100).getValue(), 0x42u);
        EXPECT_EQ(ethernetPhy.reset().getValue(), 0x42u);
    }
}

TEST(BasicEthernetPhy, LinkStateFollowsTheStatusLinkBit)
{
    FakeSmi smi;
    BasicEthernetPhy ethernetPhy(smi, phy, 100, false);
    // Only the link flag is taken from the status word; duplex and speed stay 0 in the state.
    smi.registers[status] = 0x782D;
    EXPECT_FALSE(ethernetPhy.updateLinkState().failed());
    EXPECT_EQ(ethernetPhy.getLinkState(), (EthernetLinkState{1, 0, 0}));
    smi.registers[status] = 0x7809;
    EXPECT_FALSE(ethernetPhy.updateLinkState().failed());
    EXPECT_EQ(ethernetPhy.getLinkState().linkUp, 0);

    smi.registers[status] = 0x782D;
    ethernetPhy.updateLinkState();
    // A failed read returns 0x12 from code 1 and leaves the link marked down rather than at its
    // last value.
    smi.readErrors[status] = ErrorCode(1);
    EXPECT_EQ(ethernetPhy.updateLinkState().getValue(), 0x12u);
    EXPECT_EQ(ethernetPhy.getLinkState().linkUp, 0);
}

TEST(BasicEthernetPhy, IdentifierJoinsRegistersTwoAndThree)
{
    FakeSmi smi;
    // Register 2 becomes the high half and register 3 the low half, so 0x0022 and 0x1622 give
    // 0x00221622.
    smi.registers[{phy, 2}] = 0x0022;
    smi.registers[{phy, 3}] = 0x1622;
    BasicEthernetPhy ethernetPhy(smi, phy, 100, false);
    uint32_t id = 0;
    EXPECT_FALSE(ethernetPhy.getPhyId(id).failed());
    EXPECT_EQ(id, 0x00221622u);

    smi.readErrors[{phy, 3}] = ErrorCode(2);
    // The marker shows that id is left untouched when the second read fails; code 2 comes back as
    // 0x22.
    id = 0xDEADBEEF;
    EXPECT_EQ(ethernetPhy.getPhyId(id).getValue(), 0x22u);
    EXPECT_EQ(id, 0xDEADBEEFu);
}

} // namespace

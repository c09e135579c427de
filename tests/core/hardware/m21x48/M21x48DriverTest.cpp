/*
 * Tests M21x48Driver over the in-memory fake: the chip kind read from page 0 register 1 at
 * construction, configure per kind, remembering the selected page, switch writes and their range
 * checks, transmitter levels, soft reset, temperature, loss of signal and raw register access.
 * Each case builds its own fake, log and driver, so faults set in one never reach the next.
 * Results are checked through return codes, the fake's registers and access log, and RecordingLog
 * messages.
 */
#include "hardware/m21x48/M21x48Driver.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "FakeM21x48Access.hpp"
#include "M21x48TestConfig.hpp"
#include "RecordingLog.hpp"

namespace {

using Access = FakeM21x48Access::Access;

TEST(M21x48Driver, ChipCodeDecidesTheKindAndItsConfigHalf)
{
    struct Case {
        uint8_t code;
        const char* name; // null: unknown
        uint8_t squelch;  // what configure writes to page 0 register 5
    };
    const Case cases[] = {
        {0x0C, "M21148", 0x06}, {0x2C, "M21048", 0x04}, {0x2D, nullptr, 0}, {0x00, nullptr, 0}};
    for (const Case& c : cases) {
        FakeM21x48Access access(c.code);
        RecordingLog log;
        M21x48Driver driver(&access, config, &log);
        if (c.name == nullptr) {
            EXPECT_EQ(driver.getChipName(0, 0), nullptr);
            EXPECT_EQ(log.countContaining("M21X48: invalid M21x48 chip code"), 2) << int(c.code);
            // Without the chip's part, nothing that needs it touches the chip.
            access.log.clear();
            EXPECT_EQ(driver.configure().getValue(), M21x48Driver::UnknownChip);
            EXPECT_EQ(driver.connectPorts(0, 1, 2).getValue(), M21x48Driver::UnknownChip);
            EXPECT_EQ(driver.disconnectPort(0, 2).getValue(), M21x48Driver::UnknownChip);
            EXPECT_EQ(driver.enableTransmitter(3, true).getValue(), M21x48Driver::UnknownChip);
            EXPECT_TRUE(access.writes().empty());
            continue;
        }
        EXPECT_STREQ(driver.getChipName(0, 0), c.name);
        EXPECT_EQ(log.countContaining(std::string(c.name) + " detected"), 1);
        ASSERT_FALSE(driver.configure().failed()) << c.name;
        // Only the bits under mask 0xC6 are compared, the part configure sets per kind: 0x06 for
        // the M21148, 0x04 for the M21048.
        EXPECT_EQ(access.pages[0][5] & 0xC6, c.squelch) << c.name;
    }
}

TEST(M21x48Driver, UnreadableChipCodeLeavesTheDriverWithoutAKind)
{
    FakeM21x48Access access;
    // Every read fails, the constructor's read of the chip code included.
    access.failAllReads = true;
    RecordingLog log;
    M21x48Driver driver(&access, config, &log);
    EXPECT_EQ(driver.chipSpecific(), nullptr);
    EXPECT_EQ(log.countContaining("M21X48: Cannot read chip code register"), 1);
}

TEST(M21x48Driver, M21048IdlePortsAndLosFollowItsPinTable)
{
    FakeM21x48Access access(0x2C);
    RecordingLog log;
    // {47} names idle input chip ports and {} idle outputs, as the wire tests' input 47, output 0
    // case shows.
    M21x48Driver driver(&access, config, {47}, {}, &log);
    ASSERT_FALSE(driver.configure().failed());
    // Idle input port 47 is pin 44: its buffer is set up as idle, its neighbour not.
    EXPECT_EQ(access.pages[8][44] & 0xF0, 0x20);
    EXPECT_EQ(access.pages[8][43] & 0xF0, 0xE0);

    // 0x53 bit 1 is pin 3 * 8 + 1 = 25.
    access.pages[0][0x53] = 0x02; // pin 25 = input chip port 0
    std::map<uint8_t, bool> states;
    ASSERT_FALSE(driver.readLosStates(states).failed());
    // The map gets an entry for each of the 48 chip ports, not only the lost ones.
    ASSERT_EQ(states.size(), 48u);
    for (const auto& [port, los] : states) {
        EXPECT_EQ(los, port == 0) << int(port);
    }
}

TEST(M21x48Driver, PageRegisterIsWrittenOnlyOnChange)
{
    FakeM21x48Access access;
    RecordingLog log;
    M21x48Driver driver(&access, config, &log);
    ASSERT_FALSE(driver.selectPage(3).failed());
    access.log.clear();
    // Same page again: the driver remembers the selection and writes nothing.
    ASSERT_FALSE(driver.selectPage(3).failed());
    EXPECT_TRUE(access.log.empty());
}

// A failed page write is logged and still recorded: the next selection of that page writes
// nothing, another page is written as usual.
TEST(M21x48Driver, FailedPageWriteStillRecordsThePage)
{
    FakeM21x48Access access;
    RecordingLog log;
    M21x48Driver driver(&access, config, &log);
    access.failPageWrites = true;
    EXPECT_TRUE(driver.selectPage(14).failed());
    EXPECT_EQ(log.countContaining("M21X48: Cannot select page"), 1);
    access.failPageWrites = false;
    access.log.clear();
    ASSERT_FALSE(driver.selectPage(14).failed());
    EXPECT_TRUE(access.log.empty()) << "page 14 counts as selected";
    // Bank 0 switches live on page 3, so the page register is written first.
    ASSERT_FALSE(driver.writeSwitch(0, 5, 7).failed());
    // The fake never left page 0 because the page 14 write failed, so the page select is logged
    // under page 0.
    EXPECT_EQ(access.writes().front(), (Access{true, 0, 0xFF, 3}));
    EXPECT_EQ(access.pages[3][7], 5);
}

TEST(M21x48Driver, ModifyWhoseReadFailsWritesNothing)
{
    FakeM21x48Access access;
    access.failReads.insert({0, 9});
    access.pages[0][8] = 0xA5;
    // The read-modify-write stops after its failed read, so no write reaches the fake.
    EXPECT_EQ(access.modifyRegister(9, 0xC0, 0).getValue(), 1u);
    EXPECT_TRUE(access.writes().empty());
    // Only bits under the mask change: (0xA5 & ~0xF0) | (0x3C & 0xF0) = 0x05 | 0x30 = 0x35.
    ASSERT_FALSE(access.modifyRegister(8, 0xF0, 0x3C).failed());
    EXPECT_EQ(access.pages[0][8], 0x35);
}

TEST(M21x48Driver, SwitchWritesCheckTheirPins)
{
    FakeM21x48Access access;
    RecordingLog log;
    M21x48Driver driver(&access, config, &log);
    ASSERT_FALSE(driver.selectPage(3).failed());
    struct Case {
        uint8_t input;
        uint8_t output;
        bool accepted;
    };
    // Inputs 0 to 47 and the value 0x3F are accepted; 48, 62, 64 and 255 are refused, as is output
    // 48.
    const Case cases[] = {{0, 0, true},   {47, 47, true}, {0x3F, 10, true}, {48, 1, false},
                          {62, 1, false}, {64, 1, false}, {255, 1, false},  {1, 48, false}};
    for (const Case& c : cases) {
        access.log.clear();
        const ErrorCode result = driver.writeSwitch(0, c.input, c.output);
        if (c.accepted) {
            EXPECT_FALSE(result.failed()) << int(c.input) << "->" << int(c.output);
            EXPECT_EQ(access.writes(), (std::vector<Access>{{true, 3, c.output, c.input}}));
        } else {
            EXPECT_EQ(result.getValue(), M21x48Driver::OutOfRange) << int(c.input) << "->" << int(c.output);
            // A refused switch reaches the fake not at all.
            EXPECT_TRUE(access.log.empty());
        }
    }
    access.log.clear();
    ASSERT_FALSE(driver.writeSwitch(1, 2, 3).failed());
    // Bank 1 is page 5, so leaving the cached page 3 takes a page write first.
    EXPECT_EQ(access.writes(), (std::vector<Access>{{true, 3, 0xFF, 5}, {true, 5, 3, 2}}));
}

TEST(M21x48Driver, TransmitterLevelIsKeptUntilEnabled)
{
    FakeM21x48Access access;
    RecordingLog log;
    M21x48Driver driver(&access, config, &log);
    ASSERT_FALSE(driver.selectPage(14).failed());
    access.log.clear();
    // With enable false, level 5 is only remembered; nothing reaches the chip.
    ASSERT_FALSE(driver.setTransmitter(6, 5, false).failed());
    EXPECT_TRUE(access.log.empty());
    ASSERT_FALSE(driver.enableTransmitter(6, true).failed());
    EXPECT_EQ(access.pages[14][6], 0x50) << "level 5 in the M21148's field 0x70";
    ASSERT_FALSE(driver.enableTransmitter(6, false).failed());
    // Disabling leaves the whole byte zero, level bits included.
    EXPECT_EQ(access.pages[14][6], 0x00);
}

TEST(M21x48Driver, SoftResetReconfiguresButWritesNoSwitchConfiguration)
{
    FakeM21x48Access access;
    RecordingLog log;
    M21x48Driver driver(&access, config, &log);
    access.log.clear();
    // softReset(false) touches nothing.
    ASSERT_FALSE(driver.softReset(false).failed());
    EXPECT_TRUE(access.log.empty());

    ASSERT_FALSE(driver.softReset(true).failed());
    ASSERT_GE(access.log.size(), 2u);
    // The reset write comes first, then configure's writes.
    EXPECT_EQ(access.writes().at(0), (Access{true, 0, 0, 0xAA}));
    EXPECT_EQ(access.pages[0][15], 0x10) << "configure ran";
    for (const Access& write : access.writes()) {
        EXPECT_FALSE((write.page == 3 || write.page == 5) && write.reg < 48)
            << "switch register " << int(write.reg);
    }
}

TEST(M21x48Driver, TemperatureFromTheMonitorCode)
{
    const std::pair<uint16_t, int> cases[] = {{0x0000, -55}, {0x0590, 70}, {0x1F30, 125}, {0x0111, -50}};
    for (const auto& [code, celsius] : cases) {
        FakeM21x48Access access;
        RecordingLog log;
        M21x48Driver driver(&access, config, &log);
        // The monitor code is split over page 0x21: register 1 holds the high byte, register 2 the
        // low.
        access.pages[0x21][1] = static_cast<uint8_t>(code >> 8);
        access.pages[0x21][2] = static_cast<uint8_t>(code);
        EXPECT_EQ(driver.readTemperature(), celsius) << std::hex << code;
        EXPECT_EQ(access.pages[0][0x10] & 1, 1) << "strobe bit raised";
    }
    FakeM21x48Access access;
    RecordingLog log;
    M21x48Driver driver(&access, config, &log);
    access.pages[0x21][1] = 0x1F;
    access.failReads.insert({0x21, 1});
    // A failed high-byte read gives LowestTemperature rather than a value built from the stored
    // 0x1F.
    EXPECT_EQ(driver.readTemperature(), M21x48Driver::LowestTemperature);
}

TEST(M21x48Driver, UnreadableLosReportsEveryPortLost)
{
    FakeM21x48Access access;
    RecordingLog log;
    M21x48Driver driver(&access, config, &log);
    // Only register 0x52 fails, yet all 48 ports are reported lost and the call fails.
    access.failReads.insert({0, 0x52});
    std::map<uint8_t, bool> states;
    EXPECT_TRUE(driver.readLosStates(states).failed());
    ASSERT_EQ(states.size(), 48u);
    for (const auto& [port, los] : states) {
        EXPECT_TRUE(los) << int(port);
    }
    EXPECT_EQ(log.countContaining("M21X48: Cannot read LOS registers"), 1);
}

TEST(M21x48Driver, DebugRegisterAccessAnswersTheCountOrZero)
{
    FakeM21x48Access access;
    RecordingLog log;
    M21x48Driver driver(&access, config, &log);
    access.pages[12][4] = 0x11;
    access.pages[12][7] = 0x44;
    uint8_t buffer[4] = {};
    // Answers the byte count: four bytes from page 12 register 4, so buffer[3] is register 7.
    EXPECT_EQ(driver.readRegisters(0, 0, 12, 4, 4, buffer), 4);
    EXPECT_EQ(buffer[0], 0x11);
    EXPECT_EQ(buffer[3], 0x44);
    const uint8_t data[2] = {0x12, 0x34};
    // Writes page 10 registers 0x20 and 0x21, so 0x34 lands at 0x21.
    EXPECT_TRUE(driver.writeRegisters(0, 0, 10, 0x20, 2, data));
    EXPECT_EQ(access.pages[10][0x21], 0x34);
    access.failAllReads = true;
    access.failAllWrites = true;
    // On failure reads answer 0 and writes false.
    EXPECT_EQ(driver.readRegisters(0, 0, 12, 4, 4, buffer), 0);
    EXPECT_FALSE(driver.writeRegisters(0, 0, 12, 4, 2, data));
}

TEST(M21x48Driver, ConfigureStopsAtTheFirstFailureWithItsMessage)
{
    struct Case {
        uint8_t page;
        uint8_t reg;
        const char* message;
    };
    // Each case fails one register used by configure; configure must fail and log that step's
    // message once. Page 14 register 47 is transmitter 47 on this chip kind.
    const Case cases[] = {{0, 3, "Cannot modify general config register"},
                          {0, 15, "Cannot disable HW redundancy"},
                          {8, 20, "Cannot set input buffer control"},
                          {12, 0, "Cannot write equalization control register"},
                          {14, 47, "Cannot enable transmitter num 47"}};
    for (const Case& c : cases) {
        FakeM21x48Access access;
        RecordingLog log;
        M21x48Driver driver(&access, config, &log);
        access.failWrites.insert({c.page, c.reg});
        EXPECT_TRUE(driver.configure().failed()) << c.message;
        EXPECT_EQ(log.countContaining(c.message), 1) << c.message;
    }
}

} // namespace

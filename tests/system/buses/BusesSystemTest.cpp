/*
 * Boots the simulated daemon on several frame rows and checks, through the sim control channel,
 * what the boot did to the hardware. The checks cover the GPIO reset and buzzer sequence with its
 * timing, the port expanders' registers and the fan controller's start. A second suite writes
 * faults into /sim/world before the start. It checks whether the daemon reaches ready, its exit
 * status, a console line and a system log line. Each test has its own TempRoot as a fixture
 * member, so every daemon starts from a fresh tree.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "SimControlClient.hpp"
#include "SimDaemon.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"
#include "hardware/FrameDescriptor.hpp"

namespace {

// The daemon's fixed ports meet no other program in a namespace of our own.
[[maybe_unused]] const bool isolated = TestMain::useNetworkNamespace();

struct LineLevel {
    std::string change; // "<line>:<level>"
    uint64_t ns = 0;
};

// "OK 0:0@123 1:0@130 ..." as a list.
std::vector<LineLevel> gpioHistory(const std::string& answer)
{
    std::vector<LineLevel> history;
    // If the answer does not begin with "OK", the substring starts at the end and is empty, so an
    // error answer gives an empty history.
    std::istringstream words(answer.substr(answer.rfind("OK", 0) == 0 ? 2 : answer.size()));
    std::string word;
    while (words >> word) {
        const size_t at = word.find('@');
        // Words without '@' are skipped; "0:0@123" becomes change "0:0" at 123 ns. A non-numeric
        // time makes stoull throw.
        if (at != std::string::npos) {
            history.push_back({word.substr(0, at), std::stoull(word.substr(at + 1))});
        }
    }
    return history;
}

std::string hex2(unsigned value)
{
    static const char digits[] = "0123456789abcdef";
    // Only the low byte is written: 0x48 gives "48", and 0x1c gives "1c". Any higher bits are
    // dropped.
    return {digits[(value >> 4) & 0xF], digits[value & 0xF]};
}

class BusesSystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
    }

    void start(SimDaemon& daemon, unsigned row, const std::string& world = "")
    {
        if (!world.empty()) {
            // The world file is written before the start, so the daemon launched next finds its
            // faults from the boot on.
            root_.writeFile("/sim/world", world);
        }
        ASSERT_TRUE(daemon.start({{"ZR2S_SIM_FRAME", std::to_string(row)}}));
    }

    std::string control(const std::string& line) { return simControl(root_.path(), line); }

    std::string logged() { return readWholeFile(root_.hostPath("/var/log/messages")); }

    TempRoot root_;
};

class FrameBoot : public BusesSystemTest, public testing::WithParamInterface<unsigned> {};

TEST_P(FrameBoot, ResetsTheBoardsAndBringsUpTheFramesExpandersAndFanController)
{
    const unsigned row = GetParam();
    const FrameDescriptor* frame = frameDescriptorOfRow(row);
    ASSERT_NE(frame, nullptr);
    SimDaemon daemon(ZR2S_CORE_SIM);
    start(daemon, row);
    ASSERT_TRUE(daemon.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!")) << daemon.output;

    // The boards are held in reset, with the buzzer sounding, for 200 ms.
    const std::vector<LineLevel> history = gpioHistory(control("gpio history"));
    size_t buzz = 0;
    // buzz ends as the index of the first "4:1", the buzzer line going high, or history.size() if
    // it never does.
    while (buzz < history.size() && history[buzz].change != "4:1") {
        ++buzz;
    }
    // The expected window runs from buzz-3 to buzz+4, so it needs three entries before the buzzer
    // and four after it.
    ASSERT_GE(buzz, 3u) << control("gpio history");
    ASSERT_LT(buzz + 4, history.size()) << control("gpio history");
    const std::vector<std::string> expected = {"0:0", "1:0", "2:0", "4:1", "0:1", "1:1", "2:1", "4:0"};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(history[buzz - 3 + i].change, expected[i]) << i;
    }
    EXPECT_GE(history[buzz + 1].ns - history[buzz].ns, 200'000'000u);

    std::vector<uint8_t> addresses;
    ASSERT_TRUE(frame->getPortExpanderAddresses(addresses));
    // The boards' boot-mode pin, which the firmware loaders drive high from the boot on.
    const size_t bootExpander = frame->frameType == 3 ? 1 : 0;
    const unsigned bootPin = frame->frameType == 0 ? 13 : frame->frameType == 3 ? 12 : 15;
    for (size_t index = 0; index < addresses.size(); ++index) {
        const uint8_t address = addresses[index];
        if (frame->is48x48()) {
            // Latched high (inputs): every fitted board's pin reads 1.
            EXPECT_EQ(control("i2c peek 0 " + hex2(address) + " 0 1"), "OK ff") << unsigned(address);
            continue;
        }
        // The control channel addresses the chip by the shifted value, for example 0x48 gives
        // "24". The trouble case "i2c fault 0 24" reports "@0x48" the same way.
        const std::string chip = hex2(address >> 1);
        // Blink and intensity set up, the driven levels left; board-present pins 4-7 inputs, the
        // spare pins 8-11 outputs driven high, 12-15 inputs but the boot-mode pin.
        EXPECT_EQ(control("i2c peek 0 " + chip + " 0x0e 10"), "OK 0f0cffffffffffffffff") << chip;
        // Bits 4-7 of the upper direction byte are pins 12-15. Clearing the boot pin gives 0x70
        // for pin 15, 0xe0 for pin 12 and 0xd0 for pin 13.
        unsigned high = 0xf0;
        if (index == bootExpander) {
            high &= ~(1u << (bootPin - 8));
        }
        char directions[16];
        std::snprintf(directions, sizeof directions, "OK ff%02x", high);
        EXPECT_EQ(control("i2c peek 0 " + chip + " 6 2"), directions) << chip;
    }

    // Only frames of a type other than 0 print the probe line, and their fan controller is peeked
    // at 0x2e; type 0 frames use 0x2c.
    const bool probed = frame->frameType != 0;
    EXPECT_EQ(daemon.output.find("\tfound EMC2300 @ 0x5C..") != std::string::npos, probed) << daemon.output;
    // Monitoring started.
    const std::string start = control("i2c peek 0 " + std::string(probed ? "2e" : "2c") + " 0x40 1");
    // A one-byte answer is "OK xx", five characters; bit 0 of register 0x40 must be set.
    ASSERT_EQ(start.size(), 5u) << start;
    EXPECT_EQ(std::stoul(start.substr(3), nullptr, 16) & 1u, 1u) << start;
    EXPECT_EQ(logged().find("Failed to init EMC2300"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Rows, FrameBoot, testing::Values(1u, 4u, 17u),
                         [](const testing::TestParamInfo<unsigned>& testInfo) {
                             // The test names come out as Row1, Row4 and Row17.
                             return "Row" + std::to_string(testInfo.param);
                         });

struct Trouble {
    const char* name;
    unsigned row;
    const char* world;
    // When true, the daemon reaches ready, is quit with 'q' and must exit 0. When false, it must
    // end by itself with status 1 and print the boot-issue line.
    bool boots;
    const char* console; // on the console
    const char* log;     // in the system log
};

class TroubleBoot : public BusesSystemTest, public testing::WithParamInterface<Trouble> {};

TEST_P(TroubleBoot, EndsOrGoesOnAsTheHardwareAllows)
{
    const Trouble& trouble = GetParam();
    SimDaemon daemon(ZR2S_CORE_SIM);
    start(daemon, trouble.row, trouble.world);
    if (trouble.boots) {
        ASSERT_TRUE(daemon.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!"))
            << daemon.output;
        ASSERT_TRUE(daemon.press('q'));
    }
    EXPECT_EQ(daemon.waitExit(30000), trouble.boots ? 0 : 1) << daemon.output;
    // The boot-issue line must appear exactly when the case does not boot.
    EXPECT_EQ(daemon.output.find("BOOT: Hardware related boot issue") == std::string::npos, trouble.boots)
        << daemon.output;
    EXPECT_NE(daemon.output.find(trouble.console), std::string::npos) << daemon.output;
    EXPECT_NE(logged().find(trouble.log), std::string::npos) << logged();
}

// Each case's name becomes its test name. The "uid build" line makes the frame an unknown one, so
// a silent expander there is logged at level 2 and the daemon keeps running.
INSTANTIATE_TEST_SUITE_P(
    Cases, TroubleBoot,
    testing::Values(
        Trouble{"PcaExpanderSilent", 17, "i2c fault 0 1c nack\n", false, "failure on port expander @0x1c",
                "4;HW;0x00000000;BOOT: Cannot init GPIO expander"},
        Trouble{"MaxExpanderSilentOnAKnownFrame", 4, "i2c fault 0 24 nack\n", false,
                "failure on port expander @0x48", "4;HW;0x00000000;BOOT: Cannot init GPIO expander"},
        Trouble{"MaxExpanderSilentOnAnUnknownFrame", 4, "uid build 12345678\ni2c fault 0 20 nack\n", true,
                "failure on port expander @0x40",
                "2;HW;0x00000000;This frame might have an empty UID. Let's keep things running."},
        Trouble{"NoI2cBus", 1, "device /dev/i2c-0 absent\n", false, "BOOT: Cannot open I2C device",
                "4;HW;0x00000000;BOOT: Cannot open I2C device"},
        Trouble{"NoSpiDevice", 17, "device /dev/spidev1.0 absent\n", false, "BOOT: Cannot open SPI device",
                "4;HW;0x00000000;BOOT: Cannot open SPI device"},
        Trouble{"NoGlitchDevice", 1, "device /dev/spidev1.1 absent\n", false,
                "BOOT: Cannot open SPI glitch device", "4;HW;0x00000000;BOOT: Cannot open SPI glitch device"},
        Trouble{"NoSpiMultiplexer", 1, "device /dev/spimux absent\n", false,
                "BOOT: Cannot open SPI multiplexer", "4;HW;0x00000000;BOOT: Cannot open SPI multiplexer"},
        Trouble{"FanControllerNeverReady", 4, "emc ready never\n", true, "\tfound EMC2300 @ 0x5C..",
                "2;SW;0x00000000;BOOT: Failed to init EMC2300"}),
    [](const testing::TestParamInfo<Trouble>& testInfo) { return testInfo.param.name; });

} // namespace

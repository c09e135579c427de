/*
 * Boots the simulated daemon on frame rows and checks the identity it derives from the UID record.
 * That identity covers the part number and add-on versions over QX3, the cards the debug protocol
 * lists, and the product name and serial in the USB HID log. Expected values come from the frame
 * descriptor table and the record image of the same row, so the checks follow the table. Records
 * the daemon cannot use must make it fall back to the 8x8 frame and keep running. The device label
 * must be written through to the EEPROM and survive a restart, while read-only fields leave the
 * record untouched.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimControlClient.hpp"
#include "SimDaemon.hpp"
#include "SimIdentity.hpp"
#include "SystemTestText.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "hardware/UidRecord.hpp"

namespace {

// The daemon's fixed ports meet no other program in a namespace of our own.
[[maybe_unused]] const bool isolated = TestMain::useNetworkNamespace();

// The exact log line the fallback must produce.
const std::string fallbackLine = "4;SW;0x00000000;Unknown frame. Falling back to 8x8.";

// The AddonHwVersions text of a record image: each entry's version, ";"-ended.
std::string addonVersionsText(const UidImageFields& fields)
{
    std::string text;
    for (const UidHwVersionWord& word : fields.addonHwVersions) {
        char version[UidRecord::hwVersionTextSize] = {};
        UidRecord::formatHwVersion(version, sizeof version, word.data());
        text += version;
        text += ';';
    }
    return text;
}

class IdentitySystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TestMain::networkError().empty()) {
            GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
        }
    }

    // Boots on a frame row with these world lines; whether the Ready lines came.
    bool boot(SimDaemon& daemon, unsigned row, const std::vector<std::string>& world = {})
    {
        // Lines are joined with '\n' and written only when there are some, so a boot without world
        // lines leaves /sim/world as it was.
        std::string lines;
        for (const std::string& line : world) {
            lines += line + "\n";
        }
        if (!lines.empty()) {
            root_.writeFile("/sim/world", lines);
        }
        return daemon.start({{"ZR2S_SIM_FRAME", std::to_string(row)}}) &&
               daemon.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!");
    }

    TempRoot root_;
};

class FrameRowBoot : public IdentitySystemTest, public testing::WithParamInterface<unsigned> {};

TEST_P(FrameRowBoot, ServesTheRowsIdentityAndCards)
{
    const unsigned row = GetParam();
    const FrameDescriptor* frame = frameDescriptorOfRow(row);
    ASSERT_NE(frame, nullptr);
    const UidImageFields fields = uidFieldsOfRow(row);

    SimDaemon daemon(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(daemon, row)) << daemon.output;
    // A row from the table must not trigger the fallback.
    EXPECT_EQ(daemon.output.find("Falling back"), std::string::npos) << daemon.output;

    const std::string partNumber = std::to_string(frame->partNumber.value());
    EXPECT_EQ(askQx3("GET /MANAGEMENT/UID.ProductPartNumber"),
              "pr /MANAGEMENT/UID.ProductPartNumber=" + partNumber + "\r\n");
    EXPECT_EQ(askQx3("GET /MANAGEMENT/UID.AddonHwVersions"),
              "pr /MANAGEMENT/UID.AddonHwVersions=" + addonVersionsText(fields) + "\r\n");

    const std::string slots = exchangeOnce(6666, "{IS}", "(SL END)");
    // Two fixed cards plus one per input and one per output. Inputs take slots from 2 and outputs
    // follow, so an 8x8 frame lists 2 + 8 + 8 = 18 cards.
    const unsigned cards = 2 + frame->inputCount() + frame->outputCount();
    EXPECT_EQ(countOf(slots, "(SL# "), cards) << slots;
    for (unsigned input = 0; input < frame->inputCount(); ++input) {
        // Port kind 2 selects the DisplayPort board name, and any other kind selects the other
        // name.
        const char* name = frame->videoPortKind(static_cast<uint8_t>(input), false) == 2
                               ? "ZR2-4DP1-IB-PORT"
                               : "RU2-4RORO1-ZO-ZURA";
        EXPECT_NE(slots.find("(SL# " + std::to_string(input + 2) + " " + name + ")"), std::string::npos)
            << "input " << input << ": " << slots;
    }
    for (unsigned output = 0; output < frame->outputCount(); ++output) {
        const char* name = frame->videoPortKind(static_cast<uint8_t>(output), true) == 2
                               ? "ZR2-4DP1-OB-PORT"
                               : "ZR2-4HDMI1-OB-PORT";
        const unsigned card = 2 + frame->inputCount() + output;
        EXPECT_NE(slots.find("(SL# " + std::to_string(card) + " " + name + ")"), std::string::npos)
            << "output " << output << ": " << slots;
    }

    // The product name and serial must reach the USB HID gadget setup.
    const std::string gadget = readWholeFile(root_.hostPath("/sim/usbhid.log"));
    EXPECT_NE(gadget.find(fields.productName), std::string::npos) << gadget;
    EXPECT_NE(gadget.find(fields.productSerialNumber), std::string::npos) << gadget;
}

INSTANTIATE_TEST_SUITE_P(Rows, FrameRowBoot, testing::Values(1u, 3u, 4u, 8u, 15u, 17u, 21u),
                         [](const testing::TestParamInfo<unsigned>& testInfo) {
                             return "Row" + std::to_string(testInfo.param);
                         });

// name becomes the test name, and world is the single line that spoils the record.
struct Unreadable {
    const char* name;
    const char* world;
};

class UnknownFrameBoot : public IdentitySystemTest, public testing::WithParamInterface<Unreadable> {};

// Whatever keeps the part number from the table, the daemon runs as the 8x8 frame.
TEST_P(UnknownFrameBoot, FallsBackTo8x8AndRuns)
{
    SimDaemon daemon(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(daemon, 4, {GetParam().world})) << daemon.output;
    EXPECT_NE(daemon.output.find("Ready to accept QX3 connections on port 6107!"), std::string::npos);
    EXPECT_NE(daemon.output.find("Ready to accept QX2 connections on port 10001!"), std::string::npos);
    // 18 cards is 2 + 8 + 8, the card count of the 8x8 frame.
    EXPECT_EQ(countOf(exchangeOnce(6666, "{IS}", "(SL END)"), "(SL# "), 18u);
    const std::string log = root_.hostPath("/var/log/messages");
    EXPECT_TRUE(eventuallyLogged([&] { return readWholeFile(log).find(fallbackLine) != std::string::npos; }))
        << readWholeFile(log);
}

INSTANTIATE_TEST_SUITE_P(Records, UnknownFrameBoot,
                         testing::Values(Unreadable{"UnknownPartNumber", "uid build 12345678"},
                                         Unreadable{"ErasedEeprom", "eeprom erase"},
                                         Unreadable{"NackingEeprom", "i2c fault 0 57 nack"}),
                         [](const testing::TestParamInfo<Unreadable>& testInfo) {
                             return testInfo.param.name;
                         });

TEST_F(IdentitySystemTest, LabelIsWrittenThroughAndSurvivesARestartWhileIdentityStaysReadOnly)
{
    std::string before;
    {
        SimDaemon daemon(ZR2S_CORE_SIM);
        ASSERT_TRUE(boot(daemon, 1)) << daemon.output;
        // A snapshot of one span of the record, taken before any SET, to compare against after the
        // refused write.
        before = simControl(root_.path(), "i2c peek 0 57 4 40");
        ASSERT_EQ(before.rfind("OK ", 0), 0u) << before;

        EXPECT_EQ(askQx3("SET /MANAGEMENT/UID.DeviceLabel=Studio A"),
                  "pw /MANAGEMENT/UID.DeviceLabel=Studio A\r\n");
        // The label span must hold the label's bytes followed by zero padding.
        const std::string label = "OK 53747564696f2041" + std::string(64, '0');
        EXPECT_EQ(simControl(root_.path(), "i2c peek 0 57 44 40"), label);

        EXPECT_EQ(askQx3("SET /MANAGEMENT/UID.ProductName=X"),
                  "pE /MANAGEMENT/UID.ProductName %E007: Access denied\r\n");
        // The refused ProductName SET must leave the snapshot span unchanged.
        EXPECT_EQ(simControl(root_.path(), "i2c peek 0 57 4 40"), before);
        ASSERT_TRUE(daemon.press('q'));
        EXPECT_EQ(daemon.waitExit(20000), 0) << daemon.output;
    }
    SimDaemon again(ZR2S_CORE_SIM);
    ASSERT_TRUE(boot(again, 1)) << again.output;
    // The label comes back after the restart and answers pw, because it is writable.
    EXPECT_EQ(askQx3("GET /MANAGEMENT/UID.DeviceLabel"), "pw /MANAGEMENT/UID.DeviceLabel=Studio A\r\n");
    // The sim must report zero violations on the EEPROM.
    EXPECT_EQ(simControl(root_.path(), "eeprom violations"), "OK 0");
}

} // namespace

/*
 * Tests the CECU health nodes, which read temperatures and voltages from sysfs-style files under a
 * TempRoot. They publish each reading as a property whose text starts with the value and its unit.
 * EzrCecuHealthNodeCommon supplies the file names, the thermistor conversion and a strict
 * unsigned-number reader. The 48x48, 1U and MultiU variants differ in their channels and property
 * names. Each node registers with the timer service at construction, so ticking ManualTimerService
 * refreshes it. A reading that enters or leaves error is logged once under the source CECU.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "HealthTestSupport.hpp"
#include "ManualTimerService.hpp"
#include "RecordingLog.hpp"
#include "TempRoot.hpp"
#include "hardware/health/EzrCecuHealthNode.hpp"

namespace {

using Node = EzrCecuHealthNodeCommon;

// The converter files of a healthy 1U control unit: 40 C on the thermistor, a 5 V rail reading
// 5.0 and a 1.8 V core.
void writeHealthyConverters(const TempRoot& root)
{
    // 2246 counts on converter 1 channel 1 is the thermistor value that converts to 40 C, as the
    // conversion test below checks.
    root.writeFile(Node::converter1Channel1File, "2246\n");
    root.writeFile(Node::converter1Channel5File, "1000\n");
    root.writeFile(Node::converter0Channel3File, "3873\n");
    root.writeFile(Node::converter1Channel3File, "2234\n");
}

TEST(CecuConversions, ThermistorCountsGiveTheBoardTemperature)
{
    struct Case {
        float counts;
        float degrees;
    } cases[] = {{2047, 44.72f}, {1000, 75.16f}, {2246, 40.0f}};
    for (const Case& c : cases) {
        // The tolerance is 0.05 C. 2047 counts give 44.72 C and 1000 counts give 75.16 C, so fewer
        // counts mean a hotter board.
        EXPECT_NEAR(Node::thermistorTemperature(c.counts), c.degrees, 0.05f) << c.counts;
    }
    // NaN counts pass through as an unknown temperature rather than becoming a number.
    EXPECT_TRUE(std::isnan(Node::thermistorTemperature(NAN)));
}

TEST(CecuSysfs, OnlyAPlainUnsignedNumberIsAReading)
{
    TempRoot root;
    struct Case {
        const char* name;
        const char* contents; // null: no file
        float expected;       // NaN: unknown
    } cases[] = {
        {"number with line end", "45500\n", 45500.0f},
        {"blanks around", "  7 \n", 7.0f},
        {"sixteen bytes", "000000000000042\n", 42.0f},
        {"seventeen bytes", "0000000000000042\n", NAN},
        {"empty", "", NAN},
        {"garbage", "hot\n", NAN},
        {"signed", "-5\n", NAN},
        {"plus sign", "+5\n", NAN},
        {"number then garbage", "45abc\n", NAN},
        {"beyond 32 bits", "4294967296\n", NAN},
        {"missing", nullptr, NAN},
    };
    for (const Case& c : cases) {
        // Each case gets its own file, named by its index in the table, so the missing-file case
        // never sees an earlier case's file.
        const std::string path = std::string("/sys/test/") + std::to_string(&c - cases);
        if (c.contents != nullptr) {
            root.writeFile(path, c.contents);
        }
        // Up to sixteen bytes, with surrounding blanks and a line end, parse as a reading. A
        // seventeenth byte, a sign, trailing text or 4294967296 (one past the 32-bit range) gives
        // NaN.
        const float value = Node::readUnsignedFromFile(path.c_str());
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(value)) << c.name << ": " << value;
        } else {
            EXPECT_EQ(value, c.expected) << c.name;
        }
    }
}

TEST(CecuHealthNode48x48Test, ThermalZoneInThousandths)
{
    TempRoot root;
    ManualTimerService timers;
    RecordingLog log;
    root.writeFile(Node::thermalZoneFile, "45500\n");
    EzrCecuHealthNode48x48 node(timers, &log);
    EXPECT_EQ(node.getChannelCount(), 1u);
    // The node reads nothing at construction. tick(0) fires its timer for the first refresh, which
    // turns 45500 thousandths into 45.5 C.
    EXPECT_EQ(node.getTemperature(), 0.0f) << "before the first refresh";
    timers.tick(0);
    EXPECT_FLOAT_EQ(node.getTemperature(), 45.5f);
    EXPECT_EQ(propertyText(node, "Temperature0"), "45.50 C;0.00;70.00;0.00;80.00;45.50;45.50");
    // Any channel other than the node's single one reads 0.
    EXPECT_EQ(node.readValue(7), 0.0f) << "a channel the node does not serve";
    EXPECT_TRUE(log.lines().empty());
}

TEST(CecuHealthNode48x48Test, MissingThermalZoneIsUnknownNotACoolProcessor)
{
    TempRoot root;
    ManualTimerService timers;
    RecordingLog log;
    EzrCecuHealthNode48x48 node(timers, &log);
    // With no thermal zone file, the reading is NaN rather than 0, and entering error is logged
    // once at level 3.
    timers.tick(3000);
    EXPECT_TRUE(std::isnan(node.getTemperature()));
    ASSERT_EQ(log.lines().size(), 1u) << "entering error once";
    EXPECT_EQ(log.lines()[0].level, 3);
    EXPECT_EQ(log.lines()[0].source, "CECU");
    EXPECT_EQ(log.lines()[0].text, "Temperature0,nan");
    EXPECT_EQ(propertyText(node, "Temperature0").substr(0, 5), "nan C");
}

TEST(CecuHealthNodeVariants, PropertiesChannelsAndReadings)
{
    TempRoot root;
    writeHealthyConverters(root);
    ManualTimerService timers;
    RecordingLog log;
    EzrCecuHealthNode1U oneU(timers, &log);
    EzrCecuHealthNodeMultiU multiU(timers, &log);
    EXPECT_EQ(oneU.getChannelCount(), 4u);
    EXPECT_EQ(multiU.getChannelCount(), 4u);
    oneU.refresh();
    multiU.refresh();
    // refresh is called directly rather than through the timer. The converter values written above
    // give 40 C, 5.00 V and 1.80 V.
    EXPECT_NEAR(oneU.getTemperature(), 40.0f, 0.1f);
    EXPECT_EQ(propertyText(oneU, "Voltage0_5V0").substr(0, 6), "5.00 V");
    EXPECT_EQ(propertyText(oneU, "Voltage2_1V8").substr(0, 6), "1.80 V");
    // The MultiU node names its core rail Voltage2_1V2 and also has the Voltage1_0V0 sense
    // property.
    EXPECT_NE(propertyText(multiU, "Voltage2_1V2"), "<none>");
    EXPECT_NE(propertyText(multiU, "Voltage1_0V0"), "<none>");
    for (const RecordingLog::Line& line : log.lines()) {
        EXPECT_EQ(line.source, "CECU");
    }
    // The sense reading follows the 5 V reading (1.5 / 20.3 of it): at a healthy 5.0 V it is
    // 0.37 V, inside its warning limit.
    EXPECT_EQ(propertyText(oneU, "Voltage1_0V0").substr(0, 17), "0.37 V;0.00;0.40;");
    EXPECT_EQ(log.countContaining("Voltage1_0V0"), 0);
}

TEST(CecuHealthNodeVariants, EqualConvertersPutTheSenseReadingIntoError)
{
    TempRoot root;
    writeHealthyConverters(root);
    // Converter 0 channel 3 now reads 1000, the same as converter 1 channel 5. That drives the
    // sense reading to 0.00 and into error at level 3.
    root.writeFile(Node::converter0Channel3File, "1000\n");
    ManualTimerService timers;
    RecordingLog log;
    EzrCecuHealthNode1U node(timers, &log);
    node.refresh();
    EXPECT_EQ(log.countContaining("Voltage1_0V0,0.00"), 1);
    for (const RecordingLog::Line& line : log.lines()) {
        if (line.text.rfind("Voltage1_0V0", 0) == 0) {
            EXPECT_EQ(line.level, 3);
            EXPECT_EQ(line.source, "CECU");
        }
    }
}

TEST(CecuHealthNodeVariants, RemovedThermistorIsUnknownAndLoggedOnce)
{
    TempRoot root;
    writeHealthyConverters(root);
    ManualTimerService timers;
    RecordingLog log;
    EzrCecuHealthNode1U node(timers, &log);
    timers.tick(0);
    EXPECT_FALSE(std::isnan(node.getTemperature()));
    // Removing the thermistor file makes the next refresh read NaN.
    std::remove(root.hostPath(Node::converter1Channel1File).c_str());
    log.lines();
    // The count is taken before the tick so the check below proves the removal added exactly one
    // Temperature0 line.
    const int before = log.countContaining("Temperature0");
    timers.tick(5000);
    EXPECT_TRUE(std::isnan(node.getTemperature()));
    EXPECT_EQ(log.countContaining("Temperature0,nan"), 1);
    EXPECT_EQ(log.countContaining("Temperature0"), before + 1);
    // Writing the file back lets the next refresh recover to 40 C, and the last log line drops
    // back to level 1.
    root.writeFile(Node::converter1Channel1File, "2246\n");
    timers.tick(1000);
    EXPECT_NEAR(node.getTemperature(), 40.0f, 0.1f);
    EXPECT_EQ(log.lines().back().level, 1) << "back to normal";
}

TEST(CecuHealthNodeTimer, RegistersAtConstructionAndLeavesWithTheNode)
{
    TempRoot root;
    ManualTimerService timers;
    RecordingLog log;
    {
        EzrCecuHealthNodeMultiU node(timers, &log);
        EXPECT_EQ(timers.count(), 1u);
        EXPECT_TRUE(timers.isRegistered(&node));
    }
    // Destroying the node unregisters it, so the later tick must not call back into the destroyed
    // node.
    EXPECT_EQ(timers.count(), 0u);
    timers.tick(2000);
}

} // namespace

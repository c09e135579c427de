/*
 * Tests the four HSMB health node variants against an EMC2300 chip model on a simulated I2C bus.
 * The fixture attaches the model, sets its three temperature sensors to 40 and its five voltage
 * inputs to 192 counts, and builds an Emc2300 monitor over an I2cDevice on that bus. Each test
 * builds a node from the monitor, a manual timer service and a recording log, drives it with
 * refresh() or timer ticks, and checks property text, log lines and getMaxTemperature(). FakeChips
 * supplies crosspoint chip temperatures from a map, for the nodes that have chip channels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "../hardwaredevices/SimI2cBus.hpp"
#include "../nodes/RecordingNotificationGenerator.hpp"
#include "Emc2300Model.hpp"
#include "HealthTestSupport.hpp"
#include "ManualTimerService.hpp"
#include "RecordingLog.hpp"
#include "hardware/Emc2300.hpp"
#include "hardware/health/EzrHsmbHealthNode.hpp"

namespace {

// Answers chip temperatures from degrees; a chip without an entry reads 55.
class FakeChips : public ChipTemperatureInterface {
public:
    // count() is checked first, so operator[] is reached only for a chip already in the map and
    // never inserts an entry.
    int getTemperature(uint8_t chip) override { return degrees.count(chip) != 0 ? degrees[chip] : 55; }
    std::map<uint8_t, int> degrees;
};

// std::stof parses the leading number of the property text and stops at the unit, so "45.50 C;..."
// gives 45.5.
float valueOf(Qx3Node& node, const char* name)
{
    return std::stof(propertyText(node, name));
}

class HsmbHealthNodeTest : public SimI2cBusTest {
protected:
    void SetUp() override
    {
        SimI2cBusTest::SetUp();
        adapter->attach(Emc2300Model::Address7, chip);
        // With every sensor at 40, the later tests start from a maximum temperature of 40; each
        // voltage input stays at 192 counts unless a test changes it.
        for (uint8_t sensor = 0; sensor < 3; ++sensor) {
            chip->setTemperature(sensor, 40);
        }
        for (uint8_t input = 0; input < 5; ++input) {
            chip->setVoltageCounts(input, 192);
        }
    }

    // Members are built in declaration order: device needs the base's bus, and monitor takes the
    // address of device, so device must come before monitor.
    std::shared_ptr<Emc2300Model> chip = std::make_shared<Emc2300Model>();
    I2cDevice device{&bus, 0x58, &Emc2300::transferOptions};
    Emc2300 monitor{&device};
    ManualTimerService timers;
    RecordingLog log;
};

TEST_F(HsmbHealthNodeTest, EachVariantShowsItsMeasurementsInChainOrder)
{
    struct Case {
        const char* name;
        std::unique_ptr<EzrHsmbHealthNodeCommon> node;
        std::vector<const char*> properties;
    };
    // Property names for each variant, in the order the test expects; 1U and 1UV12 list the same
    // names and differ only in which input feeds Voltage1_2V5.
    Case cases[] = {
        {"1U",
         std::make_unique<EzrHsmbHealthNode1U>(&monitor, timers, &log),
         {"Temperature0", "Temperature1", "Temperature2", "Voltage0_3V3", "Voltage1_2V5"}},
        {"1UV12",
         std::make_unique<EzrHsmbHealthNode1UV12>(&monitor, timers, &log),
         {"Temperature0", "Temperature1", "Temperature2", "Voltage0_3V3", "Voltage1_2V5"}},
        {"MultiU",
         std::make_unique<EzrHsmbHealthNodeMultiU>(&monitor, timers, &log),
         {"Temperature0", "Temperature1", "Temperature2", "Voltage0_3V3", "Voltage1_12V0", "Temperature3",
          "Temperature4"}},
        {"48x48",
         std::make_unique<EzrHsmbHealthNode48x48>(&monitor, timers, &log),
         {"Temperature0", "Temperature1", "Temperature2", "Voltage0_3V3", "Voltage1_1V2", "Temperature3",
          "Temperature4", "Temperature5", "Temperature6"}},
    };
    for (Case& c : cases) {
        PropertySnapshotList listed;
        c.node->listProperties(listed);
        // The count must match exactly, so a variant that lists an extra property fails here even
        // when every expected name is found.
        EXPECT_EQ(listed.count(), c.properties.size()) << c.name;
        for (const char* property : c.properties) {
            EXPECT_NE(c.node->findProperty(property), nullptr) << c.name << " " << property;
        }
        // Every variant reports five channels, although MultiU and 48x48 list seven and nine
        // properties.
        EXPECT_EQ(c.node->getChannelCount(), 5u);
        EXPECT_STREQ(c.node->getSourceName(), "HSMB");
    }
}

TEST_F(HsmbHealthNodeTest, RailsReadThroughTheirInputs)
{
    chip->setVoltageCounts(0, 239); // 2.8 V on Vccp
    chip->setVoltageCounts(3, 192); // 2.5 V
    EzrHsmbHealthNode1U oneU(&monitor, timers, &log);
    EzrHsmbHealthNode1UV12 v12(&monitor, timers, &log);
    EzrHsmbHealthNodeMultiU multiU(&monitor, timers, &log);
    oneU.refresh();
    v12.refresh();
    multiU.refresh();
    // Inputs not set above keep the fixture's 192 counts, which the 3V3 rail shows as 3.30 V. The
    // 1U's 2V5 rail follows input 0 at 239 counts (2.80 V), while the 1UV12's follows input 3 at
    // 192 counts (2.50 V). The substr keeps the reading and unit and drops the limits text.
    EXPECT_EQ(propertyText(oneU, "Voltage0_3V3").substr(0, 6), "3.30 V");
    EXPECT_EQ(propertyText(oneU, "Voltage1_2V5").substr(0, 6), "2.80 V");
    EXPECT_EQ(propertyText(v12, "Voltage1_2V5").substr(0, 6), "2.50 V");
    EXPECT_EQ(propertyText(multiU, "Voltage1_12V0").substr(0, 7), "12.04 V");
}

TEST_F(HsmbHealthNodeTest, FailedOrMissingReadingsAreUnknown)
{
    EzrHsmbHealthNodeMultiU node(&monitor, timers, &log);
    timers.tick(0);
    EXPECT_EQ(node.getMaxTemperature(), 40.0f);

    chip->refuseRegister(0x25); // remote 1
    // Three seconds of ticks: the read failure is logged on each of the three refreshes, but the
    // measurement logs its entry into the unknown state only once.
    timers.tick(3000);
    EXPECT_EQ(log.countContaining("Unable to read HSMB temperature sensor remote 1"), 3) << "every second";
    EXPECT_EQ(log.countContaining("Temperature1,nan"), 1);
    // A single unknown temperature makes the whole maximum unknown.
    EXPECT_TRUE(std::isnan(node.getMaxTemperature()));
    EXPECT_EQ(propertyText(node, "Temperature1").substr(0, 5), "nan C");
    chip->refuseRegister(0x25, false);
    timers.tick(1000);
    // Once the register answers again, the next refresh brings the maximum back to 40.
    EXPECT_EQ(node.getMaxTemperature(), 40.0f);

    // Here the chip answers on the bus but reports no reading, which the node also treats as
    // unknown.
    chip->setTemperatureByte(2, Emc2300::NoReadingByte);
    timers.tick(1000);
    EXPECT_TRUE(std::isnan(node.getMaxTemperature()));
    EXPECT_EQ(log.countContaining("Temperature2,nan"), 1);

    chip->refuseRegister(0x22);
    timers.tick(1000);
    EXPECT_EQ(log.countContaining("Unable to read HSMB voltage measurement Voltage_Vcc"), 1);
    // rfind at position 0 is a prefix test; every line starting with "Unable" must be level 3 from
    // source HW.
    for (const RecordingLog::Line& line : log.lines()) {
        if (line.text.rfind("Unable", 0) == 0) {
            EXPECT_EQ(line.level, 3);
            EXPECT_EQ(line.source, "HW");
        }
    }
}

TEST_F(HsmbHealthNodeTest, ChipTemperaturesWarnAtTheTopAndEndsOfTheScale)
{
    struct Case {
        int degrees;
        const char* logged; // null: nothing
        bool maximumKnown;
    } cases[] = {
        {99, nullptr, true},
        {100, "EZRXP chip #1: getting hot", true},
        {101, "EZRXP chip #1: getting baked", true},
        {125, "EZRXP chip #1 is probably faulty", false},
        {-55, "EZRXP chip #1 is probably faulty", false},
    };
    for (const Case& c : cases) {
        RecordingLog chipLog;
        // A fresh log and node for each case, so each case counts only its own chip lines.
        EzrHsmbHealthNodeMultiU node(&monitor, timers, &chipLog);
        FakeChips chips;
        node.setCrosspoint(&chips);
        // Chip 1 feeds Temperature4. Chip 0 keeps the default 55, which is below every case whose
        // maximum is known, so it never decides the expected maximum.
        chips.degrees[1] = c.degrees;
        node.refresh();
        // The property shows the raw chip reading even when the reading is judged faulty (125 or
        // -55).
        EXPECT_EQ(valueOf(node, "Temperature4"), static_cast<float>(c.degrees));
        int chipLines = 0;
        for (const RecordingLog::Line& line : chipLog.lines()) {
            if (line.text.rfind("EZRXP", 0) == 0) {
                ++chipLines;
                // This runs only when a line exists; for the nullptr case, the line count check
                // below is what fails.
                EXPECT_EQ(line.text, c.logged) << c.degrees;
                EXPECT_EQ(line.code, 1u);
                EXPECT_EQ(line.source, "HW");
            }
        }
        EXPECT_EQ(chipLines, c.logged != nullptr ? 1 : 0) << c.degrees;
        // A faulty chip reading makes the maximum unknown, while a hot one only raises it; for
        // example, 101 gives max(40, 101) = 101.
        EXPECT_EQ(std::isnan(node.getMaxTemperature()), !c.maximumKnown) << c.degrees;
        if (c.maximumKnown) {
            EXPECT_EQ(node.getMaxTemperature(), std::max(40.0f, static_cast<float>(c.degrees)));
        }
    }
}

TEST_F(HsmbHealthNodeTest, WithoutACrosspointTheChipsReadZeroQuietly)
{
    EzrHsmbHealthNode48x48 node(&monitor, timers, &log);
    node.refresh();
    // With no crosspoint set, the 48x48 node's chip channel reads 0 and nothing is logged about
    // the chips.
    EXPECT_EQ(valueOf(node, "Temperature3"), 0.0f);
    EXPECT_EQ(log.countContaining("EZRXP"), 0);
    EzrHsmbHealthNode1U oneU(&monitor, timers, &log);
    FakeChips chips;
    oneU.setCrosspoint(&chips); // the 1U board has no chip channels
    // Channel 5 is past the five channels the node reports.
    EXPECT_EQ(oneU.readValue(5), 0.0f);
}

TEST_F(HsmbHealthNodeTest, RefreshNotifiesEveryPropertyOnce)
{
    RecordingNotificationGenerator notifications;
    auto node = std::make_shared<EzrHsmbHealthNodeMultiU>(&monitor, timers, &log);
    node->subscribe();
    node->refresh();
    const std::vector<std::string> events = notifications.events();
    // Seven events, one for each MultiU property.
    ASSERT_EQ(events.size(), 7u);
    std::vector<std::string> names;
    for (const std::string& event : events) {
        // Keeps the part before '=', so the comparison ignores the values.
        names.push_back(event.substr(0, event.find('=')));
    }
    // The notifications list every temperature before the voltages. This differs from the chain
    // order in the listing test, where Voltage0_3V3 and Voltage1_12V0 come before Temperature3.
    EXPECT_EQ(names, (std::vector<std::string>{"changed HEALTH.Temperature0", "changed HEALTH.Temperature1",
                                               "changed HEALTH.Temperature2", "changed HEALTH.Temperature3",
                                               "changed HEALTH.Temperature4", "changed HEALTH.Voltage0_3V3",
                                               "changed HEALTH.Voltage1_12V0"}));
    node->unsubscribe();
}

TEST_F(HsmbHealthNodeTest, ASetOfAMeasurementIsRefused)
{
    EzrHsmbHealthNode1U node(&monitor, timers, &log);
    char value[] = "12";
    // The arguments are the text, its length 2 and the buffer size; a measurement is read-only, so
    // the set is refused.
    EXPECT_EQ(node.setProperty("Temperature0", value, 2, sizeof value), Qx3Error::accessDenied);
}

} // namespace

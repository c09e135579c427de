/*
 * Checks the firmware-record node and the demo node of the Mcu layer, both directly through get
 * and set and through the Qx3TranslatorNode that shows them as protocol properties. sampleRecord
 * fills one Mcu::FirmwareInformation, which each test copies and edits before handing its address
 * to a Mcu::NodeAir. textOfAir reads a named value back as text. The parameterised suite sets one
 * version field per case and compares the formatted text. The other tests cover read-only access
 * through the translator, text fields with no terminator, and one property of each kind on
 * DemoNode.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../nodes/PropertyTestSupport.hpp"
#include "nodes/McuDemoNode.hpp"
#include "nodes/McuNodeAir.hpp"
#include "nodes/Qx3TranslatorNode.hpp"

namespace {

Mcu::FirmwareInformation sampleRecord()
{
    Mcu::FirmwareInformation record{};
    // The byte counts include each literal's terminating zero: 11 characters plus 1, and 8 plus 1.
    std::memcpy(record.dateOfRelease, "Mar 14 2016", 12);
    std::memcpy(record.timeOfRelease, "09:26:53", 9);
    record.armccVersion = 5060020;
    record.gnucVersion = 40702;
    record.rlarmVersion = 473;
    record.periphLibVersion = 0x01050000;
    record.cmsisVersion = 0x00030020;
    record.optimiseLevel = 3;
    record.optimiseSpace = 1;
    return record;
}

// Returns "<error>" when get reports a nonzero status, so a failed read shows up inside the
// compared string.
std::string textOfAir(Mcu::NodeAir& air, const char* name)
{
    char text[64];
    // Prefilling with '#' makes bytes that get leaves unwritten visible in the result instead of
    // stack leftovers.
    std::memset(text, '#', sizeof text);
    return air.get(name, text, sizeof text) == 0 ? text : "<error>";
}

// One case holds the property to read, the raw value stored in its field, and the text the node
// must produce from that value.
struct VersionCase {
    const char* name;
    uint32_t value;
    const char* text;
};

class AirVersions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(AirVersions, versionsAreFormattedFromTheirFields)
{
    Mcu::FirmwareInformation record = sampleRecord();
    const VersionCase& c = GetParam();
    // The name picks the field to override; any name not listed, here only GnucVersion, falls
    // through to gnucVersion.
    if (std::strcmp(c.name, "ArmccVersion") == 0) {
        record.armccVersion = c.value;
    } else if (std::strcmp(c.name, "RlarmVersion") == 0) {
        record.rlarmVersion = c.value;
    } else if (std::strcmp(c.name, "Stm32StdPeriphDriverVersion") == 0) {
        record.periphLibVersion = c.value;
    } else if (std::strcmp(c.name, "CmsisVersion") == 0) {
        record.cmsisVersion = c.value;
    } else {
        record.gnucVersion = c.value;
    }
    // The node is built after the edit, so it reads the field as it now stands.
    Mcu::NodeAir air(&record);
    EXPECT_EQ(textOfAir(air, c.name), c.text);
}

// Cases are named by index because several share a property name and the texts hold spaces and
// dots. For example, ArmccVersion 5060020 must read "5.06 build 20" and
// Stm32StdPeriphDriverVersion 0x01050001 must read "1.5.0rc".
INSTANTIATE_TEST_SUITE_P(Fields, AirVersions,
                         ::testing::Values(VersionCase{"ArmccVersion", 5000000, "2.0 build 0"},
                                           VersionCase{"ArmccVersion", 5000001, "5.00 build 1"},
                                           VersionCase{"ArmccVersion", 5060020, "5.06 build 20"},
                                           VersionCase{"ArmccVersion", 4120894, "9.2 build 894"},
                                           VersionCase{"RlarmVersion", 473, "4.7.3"},
                                           VersionCase{"Stm32StdPeriphDriverVersion", 0x01050000, "1.5.0"},
                                           VersionCase{"Stm32StdPeriphDriverVersion", 0x01050001, "1.5.0rc"},
                                           VersionCase{"CmsisVersion", 0x00030020, "3.20"},
                                           VersionCase{"CmsisVersion", 0x00150001, "15.1"},
                                           VersionCase{"CmsisVersion", 0x00090000, "9.0"},
                                           VersionCase{"GnucVersion", 40702, "0"}),
                         [](const auto& testInfo) { return std::to_string(testInfo.index); });

// The translator takes "AIR" from the node and shows each record field as text; an optimiseSpace
// of 1 reads as "true".
TEST(NodeAir, theTranslatorShowsTheRecordReadOnly)
{
    Mcu::FirmwareInformation record = sampleRecord();
    Mcu::NodeAir air(&record);
    Qx3TranslatorNode translator(&air);
    EXPECT_STREQ(translator.getName(), "AIR");
    EXPECT_EQ(textOf(*translator.findProperty("DateOfRelease")), "Mar 14 2016");
    EXPECT_EQ(textOf(*translator.findProperty("TimeOfRelease")), "09:26:53");
    EXPECT_EQ(textOf(*translator.findProperty("OptimiseLevel")), "3");
    EXPECT_EQ(textOf(*translator.findProperty("OptimiseSpace")), "true");
    EXPECT_TRUE(translator.findProperty("CmsisVersion")->isReadOnly());
    String description;
    ASSERT_EQ(translator.describe(1, "GnucVersion", description), Qx3Error::success);
    EXPECT_STREQ(description.c_str(), "[text] GNUC version ");
    char value[16] = "x";
    // Writes through the translator are refused with accessDenied.
    EXPECT_EQ(translator.setProperty("DateOfRelease", value, 1, sizeof value), Qx3Error::accessDenied);
    // A direct set returns 0, yet the next check shows the date is unchanged.
    EXPECT_EQ(air.set("DateOfRelease", value, sizeof value), 0);
    EXPECT_EQ(textOfAir(air, "DateOfRelease"), "Mar 14 2016");
    // An unknown name gives status 2.
    EXPECT_EQ(air.get("Missing", value, sizeof value), 2);
}

// The record's texts may fill their fields with no terminator; a copy stops at the field's end.
TEST(NodeAir, fullTextFieldsAreNotReadPastTheirEnd)
{
    Mcu::FirmwareInformation record = sampleRecord();
    // Filling every byte, including the terminator's slot, leaves no zero anywhere in either
    // field.
    std::memset(record.dateOfRelease, 'D', sizeof record.dateOfRelease);
    std::memset(record.timeOfRelease, 'T', sizeof record.timeOfRelease);
    Mcu::NodeAir air(&record);
    // Reads return exactly as many characters as the memset filled, 16 and 12, and nothing beyond.
    EXPECT_EQ(textOfAir(air, "DateOfRelease"), std::string(16, 'D'));
    EXPECT_EQ(textOfAir(air, "TimeOfRelease"), std::string(12, 'T'));
    // A 5-byte buffer receives four characters and a terminator, so the copy is also bounded by
    // the caller's size.
    char small[5];
    ASSERT_EQ(air.get("DateOfRelease", small, sizeof small), 0);
    EXPECT_STREQ(small, "DDDD");
}

TEST(DemoNode, onePropertyOfEachKind)
{
    Mcu::DemoNode demo;
    Qx3TranslatorNode translator(&demo);
    EXPECT_STREQ(translator.getName(), "DEMONODE");
    EXPECT_EQ(textOf(*translator.findProperty("Text")), "TextValue");
    // The buffer has Property::textBufferSize bytes because setProperty may write the canonical
    // text back into it.
    char value[Property::textBufferSize] = "12";
    EXPECT_EQ(translator.setProperty("Int", value, 2, sizeof value), Qx3Error::success);
    std::strcpy(value, "2.5");
    EXPECT_EQ(translator.setProperty("Float", value, 3, sizeof value), Qx3Error::success);
    // The float sent as "2.5" comes back in value as "2.50".
    EXPECT_EQ(value, std::string("2.50"));
    // set on Text and get on method both return status 10, while an unknown name returns 2.
    EXPECT_EQ(demo.set("Text", value, sizeof value), 10);
    EXPECT_EQ(demo.get("method", value, sizeof value), 10);
    EXPECT_EQ(demo.get("Other", value, sizeof value), 2);
    // The Int written through the translator reached the node and reads back as "12".
    EXPECT_EQ(textOf(*translator.findProperty("Int")), "12");
}

} // namespace

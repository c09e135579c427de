// Every property kind through its text form: what a SET stores, what it answers, what it
// refuses, and whether the change was reported.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "PropertyTestSupport.hpp"
#include "nodes/PropertyBinary.hpp"
#include "nodes/PropertyBool.hpp"
#include "nodes/PropertyFloat.hpp"
#include "nodes/PropertyInteger.hpp"
#include "nodes/PropertyList.hpp"
#include "nodes/PropertyString.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/SymlinkProperty.hpp"

namespace {

// Value-to-name table used by the Enum cases. The cases show that names match regardless of case,
// while digits, empty text and trailing blanks are refused.
const PropertyEnum::Entry onOff[] = {{0, "Off"}, {1, "On"}};

// Builds a fresh property of the named kind with a known starting value, so each case starts from
// the same state. An unknown kind gives nullptr, which the test's ASSERT_TRUE stops on.
std::shared_ptr<Property> makeKind(const std::string& kind)
{
    if (kind == "Text") {
        return std::make_shared<PropertyText>("Label", "ABC", 3);
    }
    if (kind == "Stream") {
        return std::make_shared<PropertyStream>("Log", "ABC", 3);
    }
    if (kind == "Enum") {
        return std::make_shared<PropertyEnum>("Mode", onOff, 2);
    }
    if (kind == "Bool") {
        return std::make_shared<PropertyBool>("Enabled");
    }
    if (kind == "Integer") {
        return std::make_shared<PropertyInteger>("Port", 0);
    }
    if (kind == "LimitedInteger") {
        // The cases accept 1 and 10, refuse 0 and 11, and print 1 before any change.
        return std::make_shared<PropertyLimitedInteger>("Brightness", 1, 10);
    }
    if (kind == "Float") {
        return std::make_shared<PropertyFloat>("Temperature");
    }
    if (kind == "String") {
        return std::make_shared<PropertyString>("Comment", nullptr);
    }
    if (kind == "SecretText") {
        return std::make_shared<PropertySecretText>("Password", "old");
    }
    if (kind == "Binary") {
        return std::make_shared<PropertyBinary>("Edid");
    }
    if (kind == "FormattedText") {
        return std::make_shared<NameText>("Name");
    }
    if (kind == "List") {
        // The cases expect exactly three entries, each ending in ';' and holding at most one
        // character, with ";;;" as the empty start.
        return std::make_shared<PropertyList>("Assign", 3, 1);
    }
    if (kind == "Symlink") {
        // The symlink wraps a new integer, so a set of "5" is stored and printed through that
        // target.
        return std::make_shared<SymlinkProperty>("Alias", std::make_shared<PropertyInteger>("Port", 0));
    }
    return nullptr;
}

// result is the code setFromString must return: 0 for accepted input, and a nonzero code where the
// printed value stays at the starting one. notifications is the number of reports the listener
// must count.
struct KindCase {
    std::string kind;
    std::string input;
    Qx3ErrorCode result;
    std::string printed; // the text form afterwards
    int notifications;
};

// Joins the kind with the case index, for example "Bool_12", so every generated test gets a
// distinct name.
std::string caseName(const ::testing::TestParamInfo<KindCase>& info)
{
    return info.param.kind + "_" + std::to_string(info.index);
}

class PropertyKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(PropertyKind, setFromStringStoresPrintsAndReports)
{
    const KindCase& c = GetParam();
    const std::shared_ptr<Property> property = makeKind(c.kind);
    ASSERT_TRUE(property);
    CountingListener listener;
    // The listener counts reports only from this property.
    property->addListener(&listener);

    // The length comes from the std::string, so empty input is passed with length 0.
    EXPECT_EQ(property->setFromString(c.input.c_str(), static_cast<uint32_t>(c.input.size())), c.result)
        << c.kind << " '" << c.input << "'";
    EXPECT_EQ(textOf(*property), c.printed) << c.kind << " '" << c.input << "'";
    EXPECT_EQ(listener.count, c.notifications) << c.kind << " '" << c.input << "'";

    // The printed form is canonical: reading it back changes nothing. (Not for the masked
    // secret, the always-reporting stream, or a float whose printed form is rounded.)
    if (c.result == Qx3Error::success && c.kind != "SecretText" && c.kind != "Stream" && c.kind != "Float") {
        // Resets the count so that only reports from the round trip are counted.
        listener.count = 0;
        EXPECT_EQ(property->setFromString(c.printed.c_str(), static_cast<uint32_t>(c.printed.size())),
                  Qx3Error::success);
        EXPECT_EQ(textOf(*property), c.printed);
        EXPECT_EQ(listener.count, 0) << "round trip of '" << c.printed << "'";
    }
    // The listener is declared after the property and so is destroyed first, which is why it is
    // detached here.
    property->removeListener(&listener);
}

// Notable cases: "  42" and "42xyz" are read as 42 while "x42" is refused; 2147483648 is one past
// the 32-bit maximum and is refused; Bool takes true, false, 1 and 0 in any case but refuses " 1"
// and "01"; Float prints two decimals, so "1e3" becomes "1000.00"; Binary takes pairs of hex
// digits and prints them in upper case, refusing odd lengths, signs and blanks; and setting Binary
// to empty still counts as a change.
INSTANTIATE_TEST_SUITE_P(
    Cases, PropertyKind,
    ::testing::Values(
        // Text of at most 3 characters holding ABC: longer text is cut, and because the
        // comparison is made with the uncut text it counts as a change every time.
        KindCase{"Text", "ABCD", 0, "ABC", 1}, KindCase{"Text", "ABC", 0, "ABC", 0},
        KindCase{"Text", "", 0, "", 1}, KindCase{"Text", "xy", 0, "xy", 1},
        KindCase{"Stream", "ABC", 0, "ABC", 1}, KindCase{"Enum", "on", 0, "On", 1},
        KindCase{"Enum", "ON", 0, "On", 1}, KindCase{"Enum", "OFF", 0, "Off", 0},
        KindCase{"Enum", "ON ", 4, "Off", 0}, KindCase{"Enum", "", 4, "Off", 0},
        KindCase{"Enum", "1", 4, "Off", 0}, KindCase{"Bool", "TRUE", 0, "true", 1},
        KindCase{"Bool", "1", 0, "true", 1}, KindCase{"Bool", "False", 0, "false", 0},
        KindCase{"Bool", "0", 0, "false", 0}, KindCase{"Bool", "yes", 4, "false", 0},
        KindCase{"Bool", "", 4, "false", 0}, KindCase{"Bool", "2", 4, "false", 0},
        KindCase{"Bool", " 1", 4, "false", 0}, KindCase{"Bool", "01", 4, "false", 0},
        KindCase{"Integer", "  42", 0, "42", 1}, KindCase{"Integer", "42xyz", 0, "42", 1},
        KindCase{"Integer", "x42", 4, "0", 0}, KindCase{"Integer", "-7", 0, "-7", 1},
        KindCase{"Integer", "0", 0, "0", 0}, KindCase{"Integer", "", 4, "0", 0},
        KindCase{"Integer", "2147483647", 0, "2147483647", 1},
        KindCase{"Integer", "-2147483648", 0, "-2147483648", 1}, KindCase{"Integer", "2147483648", 4, "0", 0},
        KindCase{"Integer", "99999999999", 4, "0", 0}, KindCase{"LimitedInteger", "0", 4, "1", 0},
        KindCase{"LimitedInteger", "11", 4, "1", 0}, KindCase{"LimitedInteger", "1", 0, "1", 0},
        KindCase{"LimitedInteger", "10", 0, "10", 1}, KindCase{"LimitedInteger", "abc", 4, "1", 0},
        KindCase{"Float", "3.14159", 0, "3.14", 1}, KindCase{"Float", "1e3", 0, "1000.00", 1},
        KindCase{"Float", "-2.5", 0, "-2.50", 1}, KindCase{"Float", "abc", 4, "0.00", 0},
        KindCase{"Float", "0", 0, "0.00", 0},
        // PropertyString never reports a SET.
        KindCase{"String", "abc", 0, "abc", 0}, KindCase{"String", "", 0, "", 0},
        KindCase{"SecretText", "secret", 0, "******", 0}, KindCase{"SecretText", "", 0, "", 0},
        KindCase{"Binary", "0A1b", 0, "0A1B", 1}, KindCase{"Binary", "00", 0, "00", 1},
        KindCase{"Binary", "", 0, "", 1}, KindCase{"Binary", "0A1", 4, "", 0},
        KindCase{"Binary", "0G", 4, "", 0}, KindCase{"Binary", "FG", 4, "", 0},
        KindCase{"Binary", " F", 4, "", 0}, KindCase{"Binary", "+F", 4, "", 0},
        KindCase{"FormattedText", "Room 1", 0, "Room 1", 1}, KindCase{"FormattedText", "", 0, "", 0},
        KindCase{"FormattedText", "bad;", 4, "", 0}, KindCase{"List", "1;0;1;", 0, "1;0;1;", 1},
        KindCase{"List", ";;;", 0, ";;;", 0}, KindCase{"List", "1;0;1", 4, ";;;", 0},
        KindCase{"List", "1;0;", 4, ";;;", 0}, KindCase{"List", "1;00;1;", 4, ";;;", 0},
        KindCase{"List", "1;0;1;1;", 4, ";;;", 0}, KindCase{"Symlink", "5", 0, "5", 1},
        KindCase{"Symlink", "x", 4, "0", 0}),
    caseName);

TEST(PropertyText, getValueWithOneByteWritesOnlyTheTerminator)
{
    PropertyText text("Label", "ABC", 3);
    char buffer[2] = {'x', 'y'};
    // With a one-byte buffer only the terminator fits, and the byte after it is left untouched.
    EXPECT_EQ(text.getValue(buffer, 1), Qx3Error::success);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'y');
}

TEST(PropertyText, setCapacityKeepsWhatFitsWithoutReporting)
{
    PropertyText text("Label", "ABCDEF", 6);
    CountingListener listener;
    text.addListener(&listener);
    // Shrinking the capacity to 2 cuts "ABCDEF" to "AB" without a report.
    text.setCapacity(2);
    EXPECT_EQ(textOf(text), "AB");
    EXPECT_EQ(listener.count, 0);
    text.removeListener(&listener);
}

TEST(PropertyEnum, numericValuesFollowTheTable)
{
    PropertyEnum mode("Mode", onOff, 2);
    EXPECT_EQ(mode.getNumericValue(), 0);
    // 2 is not in the table, so it is refused and the value stays at 0.
    EXPECT_EQ(mode.setNumericValue(2), Qx3Error::invalidValue);
    EXPECT_EQ(mode.setNumericValue(1), Qx3Error::success);
    EXPECT_EQ(textOf(mode), "On");
    EXPECT_EQ(mode.getNumericValue(), 1);
    // findValue matches names regardless of case, returns the given default for unknown names, and
    // does not change the stored value.
    EXPECT_EQ(mode.findValue("OFF", -1), 0);
    EXPECT_EQ(mode.findValue("Standby", -1), -1);
    EXPECT_EQ(mode.getNumericValue(), 1);
}

TEST(PropertyBool, refusesBuffersTooSmallForTheWord)
{
    PropertyBool flag("Enabled");
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    // "false" plus its terminator needs six bytes. With five the call fails, yet it still writes a
    // terminator at index 4 and nothing past it.
    EXPECT_EQ(flag.toString(buffer, 5), Qx3Error::internalError);
    EXPECT_EQ(buffer[4], '\0');
    EXPECT_EQ(buffer[5], '#');
    EXPECT_EQ(flag.toString(buffer, 6), Qx3Error::success);
    EXPECT_STREQ(buffer, "false");
}

TEST(PropertyInteger, hexadecimalFormInBothDirections)
{
    PropertyInteger value("Register", 0);
    value.setHexadecimal(true);
    // In hexadecimal mode the text is read and printed with "0x" and eight digits; the bare "BEEF"
    // is refused.
    EXPECT_EQ(value.setFromString("0x0000BEEF", 10), Qx3Error::success);
    EXPECT_EQ(value.value(), 0xBEEF);
    EXPECT_EQ(textOf(value), "0x0000BEEF");
    EXPECT_EQ(value.setFromString("BEEF", 4), Qx3Error::invalidValue);
}

TEST(PropertyInteger, textIsCutToTheCallersBuffer)
{
    PropertyInteger value("Port", -12345);
    char buffer[4];
    // A four-byte buffer holds three characters and the terminator, so -12345 prints as "-12" and
    // the call still succeeds.
    EXPECT_EQ(value.toString(buffer, sizeof buffer), Qx3Error::success);
    EXPECT_STREQ(buffer, "-12");
}

TEST(PropertyFloat, nanAlwaysCountsAsAChange)
{
    PropertyFloat value("Gain");
    CountingListener listener;
    value.addListener(&listener);
    value.setValue(NAN);
    value.setValue(NAN);
    // NaN never compares equal to itself, so both NaN sets are reported, while the second 1.5 is
    // not: the count goes 1, 2, 3.
    EXPECT_EQ(listener.count, 2);
    value.setValue(1.5f);
    value.setValue(1.5f);
    EXPECT_EQ(listener.count, 3);
    value.removeListener(&listener);
}

struct StringLengthCase {
    const char* text;
    uint32_t length;
    const char* stored;
};

class PropertyStringLength : public ::testing::TestWithParam<StringLengthCase> {};

// The stored text ends at whichever comes first, the NUL or the length: "abc" with 2048 gives
// "abc", "abcdef" with 3 gives "abc", and length 0 gives "".
TEST_P(PropertyStringLength, takesTheShorterOfNulAndLength)
{
    PropertyString value("Comment", nullptr);
    EXPECT_EQ(value.setFromString(GetParam().text, GetParam().length), Qx3Error::success);
    EXPECT_EQ(value.value(), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Cases, PropertyStringLength,
                         ::testing::Values(StringLengthCase{"abc", 2048, "abc"},
                                           StringLengthCase{"abcdef", 3, "abc"},
                                           StringLengthCase{"abc", 0, ""}));

TEST(PropertySecretText, neverShowsTheValueOnlyOneStarPerCharacter)
{
    PropertySecretText secret("Password", "hunter");
    char buffer[Property::textBufferSize];
    EXPECT_EQ(secret.toString(buffer, sizeof buffer), Qx3Error::success);
    EXPECT_STREQ(buffer, "******");
    // A four-byte buffer takes three stars and the terminator, and the call still succeeds;
    // getValue returns the real text.
    EXPECT_EQ(secret.toString(buffer, 4), Qx3Error::success);
    EXPECT_STREQ(buffer, "***");
    std::string stored;
    secret.getValue(stored);
    EXPECT_EQ(stored, "hunter");
}

} // namespace

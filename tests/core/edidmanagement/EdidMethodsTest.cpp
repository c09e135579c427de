/*
 * Checks the switch, switchAll, copy and delete methods, table-driven, on a management with four
 * inputs and four outputs. Each case starts with U1 and U2 filled from F48 and F2 and every input
 * on F1, then runs one method with one argument. It compares the returned code, the live and
 * stored EdidStatus, and the Validity of U1 to U3. The expected states show that entries before a
 * failing one stay applied. Two further tests check the parameter count and help texts, and that
 * copy takes an emulated slot as its source.
 */
#include <gtest/gtest.h>

#include <string>

#include "EdidFixture.hpp"

namespace {

struct MethodCase {
    const char* name;
    const char* method;
    std::string argument;
    Qx3ErrorCode result;
    const char* status; // four inputs, U1 and U2 holding EDIDs
    // One character for each of U1, U2 and U3: "1" when Validity is true, else "0".
    const char* userSlotsValid;
};

// A valid first pair followed by 8000 junk characters. switch applies F48 to input 1 before
// failing, while copy refuses the first pair itself.
const std::string longList = std::string("F48:E1;") + std::string(8000, 'A');

// Partial failures show up in the expected state, for example switch_unknown_group_after_a_pair
// keeps F48 on input 1 and delete_not_a_user_slot leaves U1 invalid ("010").
const MethodCase methodCases[] = {
    {"switch_two", "switch", "F48:E1;U2:E2", 0, "F48;U2;F1;F1", "110"},
    {"switch_lower_case", "switch", "f2:e3", 0, "F1;F1;F2;F1", "110"},
    {"switch_closing_separator", "switch", "U1:E4;", 0, "F1;F1;F1;U1", "110"},
    {"switch_empty_list", "switch", "", 0, "F1;F1;F1;F1", "110"},
    {"switch_to_a_user_slot", "switch", "F48:U1", 4, "F1;F1;F1;F1", "110"},
    {"switch_emulated_source", "switch", "E2:E1", 4, "F1;F1;F1;F1", "110"},
    {"switch_empty_factory_slot", "switch", "F25:E1", 4, "F1;F1;F1;F1", "110"},
    {"switch_factory_past_161", "switch", "F162:E1", 4, "F1;F1;F1;F1", "110"},
    {"switch_user_past_100", "switch", "U101:E1", 4, "F1;F1;F1;F1", "110"},
    {"switch_unknown_group_after_a_pair", "switch", "F48:E1;X1:E2", 4, "F48;F1;F1;F1", "110"},
    {"switch_stray_separator", "switch", "F48:E1;;F48:E2", 4, "F48;F1;F1;F1", "110"},
    {"switch_leading_separator", "switch", ";F48:E1", 4, "F1;F1;F1;F1", "110"},
    {"switch_missing_colon", "switch", "F48;U1:E2", 4, "F1;F1;F1;F1", "110"},
    {"switch_no_destination", "switch", "F48:", 4, "F1;F1;F1;F1", "110"},
    {"switch_input_zero", "switch", "F48:E0", 7, "F1;F1;F1;F1", "110"},
    {"switch_empty_user_slot", "switch", "U7:E1", 0, "U7;F1;F1;F1", "110"},
    {"switch_long_junk", "switch", longList, 4, "F48;F1;F1;F1", "110"},
    {"switchall", "switchAll", "U2", 0, "U2;U2;U2;U2", "110"},
    {"switchall_emulated", "switchAll", "E1", 4, "F1;F1;F1;F1", "110"},
    {"switchall_junk", "switchAll", "48", 4, "F1;F1;F1;F1", "110"},
    {"copy_two", "copy", "F48:U3;U1:U4", 0, "F1;F1;F1;F1", "111"},
    {"copy_closing_separator", "copy", "F48:U3;", 0, "F1;F1;F1;F1", "111"},
    {"copy_past_100", "copy", "F48:U101", 4, "F1;F1;F1;F1", "110"},
    {"copy_to_emulated", "copy", "F48:E1", 4, "F1;F1;F1;F1", "110"},
    {"copy_from_missing_slot", "copy", "D9:U3", 4, "F1;F1;F1;F1", "110"},
    {"copy_user_zero", "copy", "F48:U0", 4, "F1;F1;F1;F1", "110"},
    {"copy_long_junk", "copy", longList, 4, "F1;F1;F1;F1", "110"},
    {"delete_two", "delete", "U1;U2", 0, "F1;F1;F1;F1", "000"},
    {"delete_user_zero", "delete", "U0", 4, "F1;F1;F1;F1", "110"},
    {"delete_not_a_user_slot", "delete", "U1;F2", 4, "F1;F1;F1;F1", "010"},
    {"delete_stray_separator", "delete", "U1;;U2", 4, "F1;F1;F1;F1", "010"},
};

class EdidMethods : public EdidManagementFixture, public testing::WithParamInterface<MethodCase> {};

TEST_P(EdidMethods, ListGivesResultAndKeepsPairsBeforeAFailure)
{
    const MethodCase& c = GetParam();
    ASSERT_FALSE(make(4, 4).failed());
    RecordingWriter writer;
    ASSERT_FALSE(management->setInputPortWriteInterface(writer).failed());
    // The starting state that every case's expected status and validity assume.
    ASSERT_EQ(call("copy", "F48:U1;F2:U2"), 0u);
    ASSERT_EQ(call("switchAll", "F1"), 0u);

    EXPECT_EQ(call(c.method, c.argument.c_str()), c.result);
    EXPECT_EQ(status(), c.status);
    // The live and stored status must agree after every case, whether or not it failed.
    EXPECT_EQ(storedStatus(), c.status);
    std::string valid;
    for (const char* slot : {"/EDID/U/U1", "/EDID/U/U2", "/EDID/U/U3"}) {
        valid += propertyText(*node(slot), "Validity") == "true" ? "1" : "0";
    }
    EXPECT_EQ(valid, c.userSlotsValid);
}

INSTANTIATE_TEST_SUITE_P(Cases, EdidMethods, testing::ValuesIn(methodCases),
                         [](const testing::TestParamInfo<MethodCase>& testInfo) {
                             // Each instance is named after the case's name field.
                             return testInfo.param.name;
                         });

TEST_F(EdidManagementFixture, MethodsCheckTheirParameterCountAndHelpTexts)
{
    ASSERT_FALSE(make(2, 2).failed());
    // reset takes no parameter, so passing one gives 5.
    EXPECT_EQ(call("reset", "F48"), 5u);
    Method* method = management->findMethod("delete");
    ASSERT_NE(method, nullptr);
    EXPECT_STREQ(method->getDescription(), "[1*[\\{<user_edid_id> \";\"\\}]] Delete one ore more user EDID");
    EXPECT_STREQ(management->findProperty("EdidStatus")->getDescription(),
                 "[*\\{<edid_id> \":\" <emulated_edid_id> \";\"\\}] Represents EDID emulation status");
    char value[32] = "F1;F1";
    // Writing EdidStatus as a property is refused, even with two entries matching the two inputs.
    EXPECT_EQ(management->setProperty("EdidStatus", value, 5, sizeof value), 7u);
}

TEST_F(EdidManagementFixture, CopyTakesAnyGroupAsSourceAndSwitchSendsEmptySlots)
{
    ASSERT_FALSE(make(2, 2).failed());
    RecordingWriter writer;
    ASSERT_FALSE(management->setInputPortWriteInterface(writer).failed());
    // E1 is the source, so U2 receives input 1's emulated EDID, the F48 contents.
    EXPECT_EQ(call("copy", "E1:U2"), 0u);
    EXPECT_EQ(slotBytes(*management->getEdid(EdidTypeUser, 1)), builtInEdid(44));
    writer.writes.clear();
    // U7 is empty, yet switching to it still sends its zero buffer to input 2.
    EXPECT_EQ(call("switch", "U7:E2"), 0u);
    ASSERT_EQ(writer.writes.size(), 1u);
    EXPECT_EQ(writer.writes[0].second, Bytes(kEdidBufferSize, 0));
}

} // namespace

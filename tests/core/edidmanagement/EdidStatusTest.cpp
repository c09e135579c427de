/*
 * Checks how EDID ids made of a letter and a number are parsed and formatted. Also checks how an
 * EdidStatus turns semicolon-separated text into one id per input and back. The id cases go
 * through parseEdidId alone. The status cases first set four inputs to U9, then feed stored text
 * to setFromString and read the result back through toString and refusedText, so a partial read
 * shows which entries survived.
 */
#include "edid/EdidStatus.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "edid/EdidId.hpp"

namespace {

// One parse input and its expected return, 0 or -1; type and index are compared only when the
// return is 0.
struct IdCase {
    const char* name;
    const char* text;
    int result;
    EdidType type;
    uint32_t index;
};

// The printed number is the index plus one: F48 gives 47, and U0 wraps to 0xFFFFFFFF. Text after
// the number is ignored. A blank before the letter, a missing number or a sign is refused. A
// number past 32 bits is expected as 0xFFFFFFFE.
const IdCase idCases[] = {
    {"factory", "F48", 0, EdidTypeFactory, 47},
    {"lower_case", "e3", 0, EdidTypeEmulated, 2},
    {"user", "U100", 0, EdidTypeUser, 99},
    {"dynamic", "d2", 0, EdidTypeDynamic, 1},
    {"blanks_before_the_number", "U \t7", 0, EdidTypeUser, 6},
    {"text_after_the_number", "F48:E1", 0, EdidTypeFactory, 47},
    {"number_zero", "U0", 0, EdidTypeUser, 0xFFFFFFFFu},
    {"number_past_32_bits", "F99999999999", 0, EdidTypeFactory, 0xFFFFFFFEu},
    {"unknown_letter", "X1", -1, EdidTypeInvalid, 0},
    {"blank_before_the_letter", " F48", -1, EdidTypeInvalid, 0},
    {"no_number", "F", -1, EdidTypeInvalid, 0},
    {"sign", "F-1", -1, EdidTypeInvalid, 0},
    {"empty", "", -1, EdidTypeInvalid, 0},
};

class EdidIdParse : public testing::TestWithParam<IdCase> {};

TEST_P(EdidIdParse, ReadsLetterAndNumber)
{
    const IdCase& c = GetParam();
    EdidType type = EdidTypeInvalid;
    uint32_t index = 0;
    ASSERT_EQ(parseEdidId(c.text, &type, &index), c.result);
    if (c.result == 0) {
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(index, c.index);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EdidIdParse, testing::ValuesIn(idCases),
                         [](const testing::TestParamInfo<IdCase>& testInfo) { return testInfo.param.name; });

TEST(EdidId, LettersNamesAndTexts)
{
    EXPECT_EQ(std::string(1, edidTypeLetter(EdidTypeUser)), "U");
    EXPECT_EQ(edidTypeLetter(17), 'X');
    EXPECT_STREQ(edidTypeName(EdidTypeEmulated), "E");
    EXPECT_STREQ(edidTypeName(EdidTypeInvalid), "X");
    char text[8];
    formatEdidId(EdidTypeFactory, 47, text, sizeof text);
    EXPECT_STREQ(text, "F48");
}

constexpr EdidId f48{EdidTypeFactory, 47};

// The zeroed buffer keeps the result terminated even if toString writes nothing; a nonzero return
// counts as a test failure.
std::string textOf(EdidStatus& status)
{
    char text[2048] = {};
    EXPECT_EQ(status.toString(text, sizeof text), 0u);
    return text;
}

struct StatusCase {
    const char* name;
    const char* stored;
    Qx3ErrorCode result;
    const char* after; // four inputs, starting from U9;U9;U9;U9
};

// Factory numbers up to 161 are kept and larger ones become the default F48; a lower-case letter
// reads as upper case. On code 4, entries read before the bad one stay, and every later one takes
// the default, not the earlier U9.
const StatusCase statusCases[] = {
    {"all_four", "F1;D2;U3;E4", 0, "F1;D2;U3;E4"},
    {"closing_separator", "F1;D2;U3;E4;", 0, "F1;D2;U3;E4"},
    {"more_entries_than_inputs", "F1;F2;F3;F4;F5;F6", 0, "F1;F2;F3;F4"},
    {"factory_past_161_is_the_default", "F999;F161;F162;u1", 0, "F48;F161;F48;U1"},
    {"fewer_entries_keeps_what_was_read", "U1;U2", 4, "U1;U2;F48;F48"},
    {"bad_letter_keeps_the_entries_before", "U1;X2;U3;U4", 4, "U1;F48;F48;F48"},
    {"stray_separator", "U1;;U3;U4", 4, "U1;F48;F48;F48"},
    {"empty", "", 4, "F48;F48;F48;F48"},
};

class EdidStatusText : public testing::TestWithParam<StatusCase> {};

TEST_P(EdidStatusText, StoredTextGivesTheEntries)
{
    const StatusCase& c = GetParam();
    // Four inputs defaulting to F48. The loop sets each to index 8, printed U9, so an entry the
    // parse never touched would still show as U9.
    EdidStatus status(4, f48);
    for (uint32_t i = 0; i < 4; ++i) {
        status.setEntry(i, EdidTypeUser, 8);
    }
    EXPECT_EQ(status.setFromString(c.stored, 2048), c.result);
    EXPECT_EQ(textOf(status), c.after);
    EXPECT_EQ(status.refusedText(), c.result == 0 ? "" : c.stored);
}

INSTANTIATE_TEST_SUITE_P(Cases, EdidStatusText, testing::ValuesIn(statusCases),
                         [](const testing::TestParamInfo<StatusCase>& testInfo) {
                             return testInfo.param.name;
                         });

TEST(EdidStatus, ReadsNoFurtherThanTheLengthItIsGiven)
{
    EdidStatus status(2, f48);
    const char text[] = {'U', '1', ';', 'U', '2'};
    // With length 4 only "U1;U" is seen, so the second id has no number; length 0 reads nothing.
    // The full five bytes, with no terminator, are accepted.
    EXPECT_EQ(status.setFromString(text, 4), 4u) << "the second id lies past the length";
    EXPECT_EQ(status.setFromString(text, 0), 4u);
    EXPECT_EQ(status.setFromString(text, sizeof text), 0u);
    EXPECT_EQ(textOf(status), "U1;U2");
}

TEST(EdidStatus, EntriesOutsideTheListAreIgnored)
{
    EdidStatus status(2, f48);
    // Index 2 equals the count, so both the set and the get leave everything untouched.
    status.setEntry(2, EdidTypeUser, 0);
    EdidType type = EdidTypeDynamic;
    uint32_t index = 5;
    status.getEntry(2, type, index);
    EXPECT_EQ(type, EdidTypeDynamic);
    EXPECT_EQ(index, 5u);
    EXPECT_EQ(textOf(status), "F48;F48");

    // With no inputs, toString succeeds without writing into the buffer.
    EdidStatus none(0, f48);
    char text[8] = "keep";
    EXPECT_EQ(none.toString(text, sizeof text), 0u);
    EXPECT_STREQ(text, "keep");
}

} // namespace

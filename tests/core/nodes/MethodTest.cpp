/*
 * Checks three pieces of the method and snapshot code. First, how `splitMethodArguments` cuts
 * argument text into exactly as many pieces as a method's parameter count. Second, how
 * `ObjectMethod` runs a bound member and keeps its own copy of the description, and how
 * `SymlinkMethod` reports another method's parameter count and description under its own name.
 * Third, how `PropertySnapshotList` cuts names and values and records the result of each add.
 * `Echo::join` wraps every argument in angle brackets, so the answer text shows where each
 * argument starts and ends.
 */
#include "nodes/Method.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nodes/PropertyInteger.hpp"
#include "nodes/PropertySnapshotList.hpp"
#include "nodes/PropertyText.hpp"

namespace {

class Echo {
public:
    // Concatenates each argument wrapped in `<` and `>`. For example, two arguments `x` and `y`
    // give `<x><y>`; `snprintf` cuts the text to `resultSize - 1` characters and always terminates
    // it.
    Qx3ErrorCode join(ArgumentList& arguments, char* result, uint32_t resultSize)
    {
        std::string text;
        for (uint32_t i = 0; i < arguments.count(); ++i) {
            text += std::string("<") + arguments.at(i) + ">";
        }
        snprintf(result, resultSize, "%s", text.c_str());
        return Qx3Error::success;
    }
};

// `parameters` is the count given to the method, `result` the expected code, and `arguments` the
// expected pieces, which are only compared when `result` is success.
struct SplitCase {
    uint32_t parameters;
    const char* text;
    Qx3ErrorCode result;
    std::vector<std::string> arguments;
};

class SplitArguments : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitArguments, followsTheParameterCount)
{
    const SplitCase& c = GetParam();
    Echo echo;
    // A fresh method is built per case, because the split depends only on the parameter count it
    // carries.
    ObjectMethod<Echo> method("join", &echo, &Echo::join, c.parameters);
    ArgumentList arguments;
    EXPECT_EQ(splitMethodArguments(method, c.text, arguments), c.result) << "'" << c.text << "'";
    // After a failing split the list content is not specified, so it is not compared.
    if (c.result == Qx3Error::success) {
        std::vector<std::string> got;
        for (uint32_t i = 0; i < arguments.count(); ++i) {
            got.emplace_back(arguments.at(i));
        }
        EXPECT_EQ(got, c.arguments) << "'" << c.text << "'";
    }
}

// With zero parameters only empty text is accepted. With one, the whole text is one argument,
// commas included. With two, the text must give exactly two pieces: spaces are kept, an empty
// first piece or a trailing comma is refused, and in `a,,b` the second piece keeps the extra
// comma.
INSTANTIATE_TEST_SUITE_P(Cases, SplitArguments,
                         ::testing::Values(SplitCase{0, "", 0, {}}, SplitCase{0, "x", 5, {}},
                                           SplitCase{1, "", 0, {""}}, SplitCase{1, "x,y", 0, {"x,y"}},
                                           SplitCase{2, "a,b", 0, {"a", "b"}}, SplitCase{2, "a,b,", 5, {}},
                                           SplitCase{2, "a", 5, {}}, SplitCase{2, "", 5, {}},
                                           SplitCase{2, "a,b,c", 5, {}}, SplitCase{2, "a,,b", 0, {"a", ",b"}},
                                           SplitCase{2, " a , b ", 0, {" a ", " b "}},
                                           SplitCase{2, ",a", 5, {}},
                                           SplitCase{3, "I1,O2,V3", 0, {"I1", "O2", "V3"}}));

TEST(ObjectMethodTest, runsTheBoundMemberAndCopiesItsDescription)
{
    Echo echo;
    ObjectMethod<Echo> method("join", &echo, &Echo::join, 2);
    EXPECT_STREQ(method.getDescription(), "");
    std::string help = "[<a>,<b>] Joins.";
    method.setDescription(help.c_str());
    // Overwriting the source after `setDescription` shows that the method holds a copy, not the
    // caller's pointer.
    help.assign("changed");
    EXPECT_STREQ(method.getDescription(), "[<a>,<b>] Joins.");

    ArgumentList arguments("x,y");
    char result[16] = {};
    // The 16-byte buffer holds `<x><y>` (6 characters plus terminator), so nothing is cut.
    EXPECT_EQ(method.execute(arguments, result, sizeof result), Qx3Error::success);
    EXPECT_STREQ(result, "<x><y>");

    // The alias answers with its own name but takes the parameter count and description from the
    // method it points to.
    SymlinkMethod alias("alias", &method);
    EXPECT_STREQ(alias.getName(), "alias");
    EXPECT_EQ(alias.getParameterCount(), 2u);
    EXPECT_STREQ(alias.getDescription(), "[<a>,<b>] Joins.");
}

// Fails its text form, as a binary value too long for the buffer does.
class FailingProperty : public PropertyInteger {
public:
    // Writes `partial` and still reports `internalError`, so a snapshot of it shows what a failed
    // text conversion leaves behind.
    FailingProperty() : PropertyInteger("Broken", 0) {}
    Qx3ErrorCode toString(char* buffer, uint32_t size) override
    {
        snprintf(buffer, size, "partial");
        return Qx3Error::internalError;
    }
};

// `lastResult` reflects only the latest add: the success of the second add hides the first add's
// error. Names are cut to 63 characters, values to 2047, and `at` past the end gives null.
TEST(PropertySnapshotListTest, recordsCutNamesAndValuesAndKeepOnlyTheLastResult)
{
    PropertySnapshotList list;
    // 70 characters, longer than the 63 a snapshot name keeps.
    const std::string longName(70, 'n');
    PropertyText text(longName.c_str(), "v", 10);
    text.setReadOnly(true);
    FailingProperty broken;

    list.add(&broken);
    EXPECT_EQ(list.lastResult(), Qx3Error::internalError);
    list.add(&text);
    EXPECT_EQ(list.lastResult(), Qx3Error::success);
    ASSERT_EQ(list.count(), 2u);
    EXPECT_STREQ(list.at(0)->value, "partial");
    EXPECT_EQ(std::string(list.at(1)->name), longName.substr(0, 63));
    EXPECT_EQ(list.at(1)->readOnly, 1);
    EXPECT_EQ(list.at(1)->isText, 1);
    EXPECT_EQ(list.at(0)->isText, 0);
    EXPECT_EQ(list.at(2), nullptr);

    const std::string longValue(3000, 'v');
    list.add("Answer", longValue.c_str(), false, false);
    EXPECT_EQ(std::string(list.at(2)->value), longValue.substr(0, 2047));
    EXPECT_EQ(list.at(2)->isText, 0);

    // Index 7 is past the end and removes nothing; removing index 0 takes the count from 3 to 2.
    list.removeAt(7);
    list.removeAt(0);
    EXPECT_EQ(list.count(), 2u);
}

} // namespace

/*
 * Checks the command-line parser against a four-option table. It covers exact matching of long
 * option names, the order in which a parse checks and reports errors, the help listing, and how
 * values are kept. Errors go to a recording log as single lines, so each case can require exactly
 * one message or none. Values read back through getValueByName are pointers into the argument
 * vector passed to parse, and Vector keeps that vector alive while the results are read.
 */
#include "ArgumentParser/ArgumentParser.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "RecordingLog.hpp"

namespace {

using Line = RecordingLog::Line;

// port and device are the two options whose absence fails a parse. config takes a value but may be
// left out, and verbose takes none.
const ArgumentParser::Option kOptions[] = {
    {"port", "--port <number>", "Port to listen on", true, true},
    {"verbose", "--verbose", "Print more", false, false},
    {"config", "--config <file>", "Configuration file", true, false},
    {"device", "--device <path>", "Device to open", true, true},
};
constexpr uint32_t kOptionCount = sizeof(kOptions) / sizeof(kOptions[0]);

// A mutable argument vector as main receives it.
class Vector {
public:
    // Pointers are taken only after all the strings are in place, and texts_ never changes size
    // afterwards, so each pointer stays valid. The trailing null matches argv[argc].
    Vector(std::initializer_list<std::string> texts) : texts_(texts)
    {
        for (auto& text : texts_) {
            pointers_.push_back(text.data());
        }
        pointers_.push_back(nullptr);
    }
    // The count excludes the null terminator, as argc does.
    int count() const { return static_cast<int>(texts_.size()); }
    char** get() { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

TEST(ArgumentParserFindOption, NamesOnlyExactLongOptions)
{
    ArgumentParser parser(kOptions, kOptionCount, nullptr);
    // "--help" yields 4, one past the table's last index, so help is counted after the four
    // options in the table. Anything that is not exactly "--" plus a name yields -1, including
    // prefixes, case changes and "=value" forms.
    const struct {
        const char* argument;
        int index;
    } cases[] = {
        {"--port", 0},   {"--verbose", 1}, {"--device", 3}, {"--help", 4},    {"", -1},       {"-", -1},
        {"--", -1},      {"x", -1},        {"-x", -1},      {"-port", -1},    {"--Port", -1}, {"--por", -1},
        {"--ports", -1}, {"--port=1", -1}, {"---port", -1}, {"--help=1", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parser.findOption(c.argument), c.index) << '"' << c.argument << '"';
    }
}

// Cases that leave values empty check no values. Otherwise one value is checked per entry, in
// table order.
struct ParseCase {
    const char* name;
    Vector arguments;
    int result;
    std::optional<Line> logged;
    // Expected values of port, verbose, config, device after the parse.
    std::vector<const char*> values;
};

TEST(ArgumentParserParse, CasesInTheOrderTheyAreChecked)
{
    const char* none = nullptr;
    // From these cases, the log line's third field is the option's table index for missing options
    // and missing parameters (0 for port, 3 for device). For invalid arguments it is the
    // argument's position in the vector (1 for -x, 3 for x). A value is taken without looking at
    // its text, so --help after --port becomes port's value and shows no help.
    ParseCase cases[] = {
        {"both required given",
         {"prog", "--port", "80", "--device", "/dev/x"},
         0,
         std::nullopt,
         {"80", none, none, "/dev/x"}},
        {"program name alone",
         {"prog"},
         -1,
         Line{3, "ArgumentParser", 0, "Missing option: --port <number>"},
         {none, none, none, none}},
        {"first missing in table order",
         {"prog", "--port", "1"},
         -1,
         Line{3, "ArgumentParser", 3, "Missing option: --device <path>"},
         {"1", none, none, none}},
        {"single dash", {"prog", "-x"}, -1, Line{3, "ArgumentParser", 1, "Invalid argument: -x"}, {}},
        {"bare word after a value",
         {"prog", "--port", "80", "x"},
         -1,
         Line{3, "ArgumentParser", 3, "Invalid argument: x"},
         {}},
        {"parameter missing at the end",
         {"prog", "--device", "d", "--port"},
         -1,
         Line{3, "ArgumentParser", 0, "--port needs a parameter"},
         {}},
        {"a value is taken whatever it looks like",
         {"prog", "--port", "--help", "--device", "--verbose"},
         0,
         std::nullopt,
         {"--help", none, none, "--verbose"}},
        {"later occurrence wins",
         {"prog", "--port", "1", "--device", "d", "--port", "2"},
         0,
         std::nullopt,
         {"2", none, none, "d"}},
        {"flag value is its own text",
         {"prog", "--verbose", "--port", "1", "--device", "d"},
         0,
         std::nullopt,
         {"1", "--verbose", none, "d"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLog log;
        ArgumentParser parser(kOptions, kOptionCount, &log);
        EXPECT_EQ(parser.parse(c.arguments.count(), c.arguments.get()), c.result);
        const std::vector<Line> lines = log.lines();
        if (c.logged) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], *c.logged);
        } else {
            // The streamed lines[0] is evaluated only when the expectation fails, that is, only
            // when lines is not empty.
            EXPECT_TRUE(lines.empty()) << lines[0];
        }
        const char* names[] = {"port", "verbose", "config", "device"};
        for (size_t i = 0; i < c.values.size(); ++i) {
            const char* got = parser.getValueByName(names[i]);
            if (c.values[i] == nullptr) {
                EXPECT_EQ(got, nullptr) << names[i];
            } else {
                EXPECT_STREQ(got, c.values[i]) << names[i];
            }
        }
    }
}

TEST(ArgumentParserParse, ValuesPointIntoTheVectorAndAFlagKeepsItsLastOccurrence)
{
    ArgumentParser parser(kOptions, kOptionCount, nullptr);
    Vector arguments{"prog", "--verbose", "--port", "1", "--device", "d", "--verbose"};
    ASSERT_EQ(parser.parse(arguments.count(), arguments.get()), 0);
    // The pointers are compared, not the text: the value is the vector's own pointer, and of the
    // two --verbose arguments the one at position 6 is kept.
    EXPECT_EQ(parser.getValueByName("verbose"), arguments.get()[6]);
    EXPECT_EQ(parser.getValueByName("port"), arguments.get()[3]);
}

TEST(ArgumentParserParse, ASecondParseForgetsTheFirstOnesValues)
{
    ArgumentParser parser(kOptions, kOptionCount, nullptr);
    {
        // The first vector is destroyed at the end of this block, before the second parse.
        Vector first{"prog", "--config", "a.conf", "--port", "1", "--device", "d"};
        ASSERT_EQ(parser.parse(first.count(), first.get()), 0);
        ASSERT_STREQ(parser.getValueByName("config"), "a.conf");
    }
    Vector second{"prog", "--port", "2", "--device", "e"};
    ASSERT_EQ(parser.parse(second.count(), second.get()), 0);
    // config's value from the first parse is not carried over into the second.
    EXPECT_EQ(parser.getValueByName("config"), nullptr);
}

TEST(ArgumentParserParse, HelpPrintsTheListingAndFails)
{
    RecordingLog log;
    ArgumentParser parser(kOptions, kOptionCount, &log);
    Vector arguments{"/usr/bin/tool", "--port", "1", "--help", "-x"};
    testing::internal::CaptureStdout();
    // CaptureStdout collects what parse prints instead of letting it reach the terminal.
    const int result = parser.parse(arguments.count(), arguments.get());
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, -1);
    // Without this stop at --help, the -x after it would be logged as invalid.
    EXPECT_TRUE(log.lines().empty()) << "arguments after --help are not looked at";
    auto row = [](const std::string& first, const std::string& second) {
        // Pads the first column to 40 characters, so "Option" is followed by 34 spaces.
        return first + std::string(40 - first.size(), ' ') + second + "\n";
    };
    // The usage line repeats argv[0] as given. Help is listed first, then the table in its own
    // order.
    EXPECT_EQ(printed, "Usage: /usr/bin/tool [OPTIONS]\n\n" + row("Option", "Description") +
                           row("--help", "Show this message") + row("--port <number>", "Port to listen on") +
                           row("--verbose", "Print more") + row("--config <file>", "Configuration file") +
                           row("--device <path>", "Device to open"));
}

TEST(ArgumentParserParse, WithoutRequiredOptionsTheProgramNameAloneSucceeds)
{
    const ArgumentParser::Option optional[] = {{"verbose", "--verbose", "Print more", false, false}};
    // With no required option in the table, nothing can be missing.
    ArgumentParser parser(optional, 1, nullptr);
    Vector arguments{"prog"};
    EXPECT_EQ(parser.parse(arguments.count(), arguments.get()), 0);
    EXPECT_EQ(parser.getValueByName("verbose"), nullptr);
}

TEST(ArgumentParserDeathTest, AskingForANameOutsideTheTableStopsTheProgram)
{
    ArgumentParser parser(kOptions, kOptionCount, nullptr);
    // The lookup ends the process with this message instead of returning null.
    EXPECT_DEATH(parser.getValueByName("colour"), "Unknown command line argument requested!");
}

} // namespace

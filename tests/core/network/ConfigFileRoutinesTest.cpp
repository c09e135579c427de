#include "network/ConfigFileRoutines.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string wpa = " \t=";
const std::string ldap = " \t";

TEST(ConfigFileRoutinesTest, KeysMatchWholeLeadingWordsFollowedByAValue)
{
    const struct {
        const char* line;
        const char* key;
        const std::string& separators;
        size_t value; // npos: does not belong
    } cases[] = {
        {"    identity=\"user\"", "identity", wpa, 13},
        {"identity=", "identity", wpa, std::string::npos},
        {"identity", "identity", wpa, std::string::npos},
        {"identities=x", "identity", wpa, std::string::npos},
        {"Identity=x", "identity", wpa, std::string::npos},
        {"map passwd uid sAMAccountName", "map passwd uid", ldap, 15},
        {"map passwd gid x", "map passwd uid", ldap, std::string::npos},
        {"base passwd dc=x", "base", ldap, 5},
        {"anything here", "", ldap, 0},
        {"   ", "", ldap, std::string::npos},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " / " + c.key);
        EXPECT_EQ(matchConfigKey(c.line, c.key, c.separators), c.value);
    }
    size_t position = 3;
    size_t length = 0;
    nextConfigToken("a  bc d", ldap, position, length);
    EXPECT_EQ(position, 3u);
    EXPECT_EQ(length, 2u);
    position = 7;
    nextConfigToken("a  bc d", ldap, position, length);
    EXPECT_EQ(position, std::string::npos);
    EXPECT_EQ(length, 0u);
}

TEST(ConfigFileRoutinesTest, TheReaderTakesTheFirstNonCommentLineOfEachKey)
{
    std::istringstream file("# identity=\"commented\"\n"
                            "\n"
                            "identity=\n"
                            "    identity=\"user\"\n"
                            "identity=\"second\"\n"
                            "base dc=x # old\n"
                            "base passwd dc=y\n");
    std::string identity;
    std::string password = "kept";
    std::string base;
    std::string basePasswd;
    EXPECT_EQ(readConfigValues(file, {{"identity", &identity}, {"password", &password}}, wpa, "#"), 0);
    EXPECT_EQ(identity, "\"user\"");
    EXPECT_EQ(password, "kept");

    // "base" comes first in map order and also belongs to the "base passwd" line.
    std::istringstream ldapFile("base passwd dc=y\nbase dc=x # old\n");
    EXPECT_EQ(readConfigValues(ldapFile, {{"base", &base}, {"base passwd", &basePasswd}}, ldap, "#"), 0);
    EXPECT_EQ(base, "passwd dc=y");
    EXPECT_EQ(basePasswd, "");

    std::ifstream missing("/nonexistent/file");
    EXPECT_EQ(readConfigValues(missing, {{"identity", &identity}}, wpa, "#"), 2);
}

TEST(ConfigFileRoutinesTest, TheWritersReplaceOnlyTheFirstLineOfAKeyAndKeepEverythingElse)
{
    const std::string input = "ctrl_interface=DIR=/var/run\n"
                              "\n"
                              "   \n"
                              "# identity=\"old\"\n"
                              "    identity = \"user\"\n"
                              "identity=\"second\"\n"
                              "base dc=x # old\r\n"
                              "last line without end";
    const struct {
        const char* name;
        std::map<std::string, std::string> values;
        bool append;
        std::string expected;
    } cases[] = {
        {"replace",
         {{"identity", "\"alice\""}, {"base", "dc=z"}, {"password", "\"p w\""}},
         false,
         "ctrl_interface=DIR=/var/run\n\n   \n# identity=\"old\"\n    identity = "
         "\"alice\"\nidentity=\"second\"\n"
         "base dc=z\nlast line without end\n"},
        {"append",
         {{"identity", "\"alice\""}, {"password", "\"p w\""}},
         true,
         "ctrl_interface=DIR=/var/run\n\n   \n# identity=\"old\"\n    identity = "
         "\"alice\"\nidentity=\"second\"\n"
         "base dc=x # old\r\nlast line without end\npassword\t\"p w\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(input);
        std::ostringstream out;
        const std::map<std::string, std::string> before = c.values;
        EXPECT_EQ(c.append ? replaceOrAppendConfigValues(in, out, c.values, wpa, "#")
                           : replaceConfigValues(in, out, c.values, wpa, "#"),
                  0);
        EXPECT_EQ(out.str(), c.expected);
        EXPECT_EQ(c.values, before);
    }
    std::istringstream empty("");
    empty.get(); // at its end: not good
    std::ostringstream out;
    EXPECT_EQ(replaceConfigValues(empty, out, {{"identity", "x"}}, wpa, "#"), 2);
    EXPECT_EQ(out.str(), "");
}

TEST(ConfigFileRoutinesTest, TheCommentPassesMarkAndUnmarkKeysAndDropEmptyLines)
{
    const std::string input = "#binddn x\n"
                              "# binddn y\n"
                              "\n"
                              "uri ldap://a\n"
                              "uri ldap://b # note\n"
                              "##rootpwmoddn z\n"
                              "ssl on\n"
                              "bindpw pa#ss\n"
                              " \t#bindpw old\n"
                              "filter passwd #\n"
                              "#filter group ##\n"
                              "map group cn\t# #\n"
                              "#map group gidNumber #\n";
    const struct {
        const char* name;
        std::vector<std::string> uncomment;
        std::vector<std::string> comment;
        int result;
        std::string expected;
    } cases[] = {
        {"uncomment",
         {"binddn", "rootpwmoddn", "bindpw"},
         {},
         0,
         "binddn x\n binddn y\nuri ldap://a\nuri ldap://b # note\nrootpwmoddn z\nssl on\nbindpw pa#ss\n "
         "\tbindpw "
         "old\nfilter passwd #\n#filter group ##\nmap group cn\t# #\n#map group gidNumber #\n"},
        // The two rows below mend a line whose value holds the mark staying active: only a
        // comment line (the mark first after separators) is left as it is.
        {"comment: a mark after the value no longer keeps the line active (mend)",
         {},
         {"uri", "ssl"},
         0,
         "#binddn x\n# binddn y\n#uri ldap://a\n#uri ldap://b # note\n##rootpwmoddn z\n#ssl on\nbindpw "
         "pa#ss\n \t#bindpw old\nfilter passwd #\n#filter group ##\nmap group cn\t# #\n#map group gidNumber "
         "#\n"},
        {"comment: a mark inside the value no longer keeps the line active (mend)",
         {},
         {"binddn", "bindpw"},
         0,
         "#binddn x\n# binddn y\nuri ldap://a\nuri ldap://b # note\n##rootpwmoddn z\nssl on\n#bindpw "
         "pa#ss\n \t#bindpw old\nfilter passwd #\n#filter group ##\nmap group cn\t# #\n#map group gidNumber "
         "#\n"},
        {"toggle",
         {"binddn"},
         {"ssl"},
         0,
         "binddn x\n binddn y\nuri ldap://a\nuri ldap://b # note\n##rootpwmoddn z\n#ssl on\nbindpw pa#ss\n "
         "\t#bindpw old\nfilter passwd #\n#filter group ##\nmap group cn\t# #\n#map group gidNumber #\n"},
        // The two rows below mend a line whose value is made of marks alone staying as it was: it
        // had no word after the key, so it belonged to no key.
        {"comment: a value of marks alone no longer keeps the line active (mend)",
         {},
         {"filter passwd", "filter group", "map group cn", "map group gidNumber"},
         0,
         "#binddn x\n# binddn y\nuri ldap://a\nuri ldap://b # note\n##rootpwmoddn z\nssl on\nbindpw pa#ss\n "
         "\t#bindpw old\n#filter passwd #\n#filter group ##\n#map group cn\t# #\n#map group gidNumber #\n"},
        {"uncomment: a value of marks alone is taken up again (mend)",
         {"filter passwd", "filter group", "map group cn", "map group gidNumber"},
         {},
         0,
         "#binddn x\n# binddn y\nuri ldap://a\nuri ldap://b # note\n##rootpwmoddn z\nssl on\nbindpw pa#ss\n "
         "\t#bindpw old\nfilter passwd #\nfilter group ##\nmap group cn\t# #\nmap group gidNumber #\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(input);
        std::ostringstream out;
        int result;
        if (c.comment.empty()) {
            result = uncommentConfigKeys(in, out, c.uncomment, ldap, "#");
        } else if (c.uncomment.empty()) {
            result = commentConfigKeys(in, out, c.comment, ldap, "#");
        } else {
            result = toggleConfigComments(in, out, c.uncomment, c.comment, ldap, "#");
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(out.str(), c.expected);
    }
    std::istringstream in(input);
    std::ostringstream out;
    EXPECT_EQ(commentConfigKeys(in, out, {"uri"}, ldap, ""), 4);
    EXPECT_EQ(uncommentConfigKeys(in, out, {"uri"}, ldap, ""), 4);
    EXPECT_EQ(out.str(), "");
}

// The uncomment pass as it was: the line's first mark found from its start and erased, again and
// again. Its results are the contract the one-pass pass keeps.
std::string uncommentOneMarkAtATime(std::string line, size_t value, const std::string& mark)
{
    for (size_t at = line.find(mark); at != std::string::npos && at < value; at = line.find(mark)) {
        line.erase(at, mark.size());
        value -= mark.size();
    }
    return line;
}

// CPU time of the calling thread: the work done, whatever else the machine runs meanwhile.
std::chrono::nanoseconds threadCpuTime()
{
    timespec now{};
    EXPECT_EQ(clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now), 0);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A line of many marks ahead of the key took the pass time quadratic in the marks (a 2 MiB line
// of '#' before binddn held LDAP's applySettings for half a minute); it is one pass now. A few
// MiB of marks, with and without the key behind them, finish at once. The bound is CPU time, so
// other load does not count: a pass took under 0.1 s (0.2 s under ThreadSanitizer) on two busy
// cores, erasing mark by mark over 30 s.
TEST(ConfigFileRoutinesTest, UncommentingALineOfMillionsOfMarksIsOnePassMendsQuadraticTime)
{
    constexpr std::chrono::seconds bound{2};
    const size_t marks = 2u << 20;
    const struct {
        const char* name;
        std::string line;
        std::string expected;
    } cases[] = {
        {"marks ahead of the key", std::string(marks, '#') + "binddn dc=x", "binddn dc=x"},
        {"marks with blanks ahead of the key", std::string(marks, '#') + " \t#binddn dc=x", " \tbinddn dc=x"},
        {"marks behind the value stay", "#binddn " + std::string(marks, '#'),
         "binddn " + std::string(marks, '#')},
        {"marks of a line of no key stay", std::string(marks, '#') + "uri x",
         std::string(marks, '#') + "uri x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.line + "\n");
        std::ostringstream out;
        const std::chrono::nanoseconds start = threadCpuTime();
        EXPECT_EQ(uncommentConfigKeys(in, out, {"binddn"}, ldap, "#"), 0);
        const std::chrono::nanoseconds spent = threadCpuTime() - start;
        EXPECT_LT(spent, bound) << std::chrono::duration_cast<std::chrono::milliseconds>(spent).count()
                                << " ms of CPU time";
        EXPECT_TRUE(out.str() == c.expected + "\n") << out.str().size() << " bytes";
    }
}

// The one-pass uncomment gives what erasing the first mark again and again gave, byte for byte,
// for marks of several characters too, whose erasure can join a new mark across the gap. Each
// line is marks and blanks, the key k, a blank and a value beginning with v: the value starts
// right after the key.
TEST(ConfigFileRoutinesTest, UncommentingInOnePassKeepsTheResultsOfErasingMarkByMark)
{
    const std::vector<std::string> marks = {"#", "##", "ab", "aab", "aba", "#;"};
    uint32_t state = 12345;
    const auto next = [&state](size_t below) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % below;
    };
    for (const std::string& mark : marks) {
        SCOPED_TRACE(mark);
        const std::string prefixCharacters = mark + " ";
        const std::string valueCharacters = mark + " v#";
        for (int round = 0; round < 3000; ++round) {
            std::string line;
            for (size_t length = next(16); length > 0; --length) {
                line += prefixCharacters[next(prefixCharacters.size())];
            }
            const size_t value = line.size() + 2;
            line += "k v";
            for (size_t length = next(8); length > 0; --length) {
                line += valueCharacters[next(valueCharacters.size())];
            }
            std::istringstream in(line + "\n");
            std::ostringstream out;
            ASSERT_EQ(uncommentConfigKeys(in, out, {"k"}, " ", mark), 0);
            ASSERT_EQ(out.str(), uncommentOneMarkAtATime(line, value, mark) + "\n")
                << "line \"" << line << "\"";
        }
    }
}

} // namespace

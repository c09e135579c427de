/*
 * Checks isHostName and isStoreDirectoryName over tables of names and expected verdicts. Host
 * names pass as dot-separated labels of letters, digits and inner hyphens, while empty labels,
 * edge dots or hyphens, slashes, spaces, dollars, NUL and bytes outside ASCII fail. Store
 * directory names allow only upper-case letters, digits and inner underscores, up to 253
 * characters.
 */
#include "network/HostNameRules.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HostNameRulesTest, CommonNamesAreHostNamesOfValidLabels)
{
    // Three 63-character labels, a 61-character one and three dots come to 63*3+61+3 = 253
    // characters, the longest name accepted. A 62-character last label makes 254 and fails, as
    // does a single 64-character label.
    const std::string label63(63, 'a');
    const struct {
        std::string name;
        bool valid;
    } cases[] = {
        {"", false},
        {"my-host.lan", true},
        {"my_host.lan", false},
        {"-host.lan", false},
        {"host.lan-", false},
        {".host.lan", false},
        {"host.lan.", false},
        {"my..lan", false},
        {"a-.lan", false},
        {"a.-b", false},
        {"a", true},
        {"1-2.3", true},
        {label63, true},
        {label63 + "a", false},
        {label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b'), true}, // 253 in all
        {label63 + "." + label63 + "." + label63 + "." + std::string(62, 'b'), false},
        {"../../../evil", false},
        {"a/b", false},
        {"a b", false},
        {"a$1", false},
        {std::string("a\0b", 3), false},
        {"\xc3\xa4.lan", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isHostName(c.name), c.valid) << '"' << c.name << '"';
    }
}

TEST(HostNameRulesTest, StoreDirectoriesAreUpperCaseDigitsAndInnerUnderscores)
{
    const struct {
        std::string name;
        bool valid;
    } cases[] = {
        {"MY_HOST_LAN", true},
        {"A", true},
        {"0_9", true},
        {"", false},
        {"_A", false},
        {"A_", false},
        {"my_host", false},
        {"A/B", false},
        {"..", false},
        {".", false},
        {"A-B", false},
        {std::string(253, 'A'), true},
        {std::string(254, 'A'), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isStoreDirectoryName(c.name), c.valid) << '"' << c.name << '"';
    }
}

} // namespace

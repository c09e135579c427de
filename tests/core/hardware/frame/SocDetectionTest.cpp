/*
 * Checks that isImx6Soc reads the SoC id file under a temporary root and reports i.MX6 only when
 * some line names it in exactly that case; other parts, an empty file or a missing file give
 * false.
 */
#include "hardware/SocDetection.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempRoot.hpp"

namespace {

constexpr const char* socIdPath = "/sys/bus/soc/devices/soc0/soc_id";

TEST(SocDetection, AnI_MX6NameOnAnyLineMeansI_MX6)
{
    struct Case {
        std::string contents;
        bool imx6;
    };
    // Case matters: I.MX6Q is refused, and an empty file counts as another chip.
    const std::vector<Case> cases{
        {"i.MX6Q\n", true},   {"i.MX6UL", true},     {"unknown\ni.MX6DL\n", true},
        {"i.MX8MM\n", false}, {"i.MX7ULP\n", false}, {"I.MX6Q\n", false},
        {"", false},
    };
    for (const Case& testCase : cases) {
        TempRoot root;
        root.writeFile(socIdPath, testCase.contents);
        // The contents are printed in quotes, so a failing case shows its input, the empty one
        // included.
        EXPECT_EQ(isImx6Soc(), testCase.imx6) << '"' << testCase.contents << '"';
    }
}

TEST(SocDetection, AMissingFileMeansTheOtherSystemOnChip)
{
    TempRoot root;
    EXPECT_FALSE(isImx6Soc());
}

} // namespace

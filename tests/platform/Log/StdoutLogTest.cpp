/*
 * Checks the line StdoutLog prints for each level: a colour escape, then name, level word, source,
 * the code as eight hex digits without 0x, and the message, followed by a reset and a newline.
 * Levels above 4 print as FATAL, and level -1, below the minimum, prints nothing.
 */
#include "Log/StdoutLog.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ColourCase {
    int level;
    const char* expected;
};

class StdoutLogLine : public testing::TestWithParam<ColourCase> {};

TEST_P(StdoutLogLine, ColourNameLevelSourceCodeMessage)
{
    StdoutLog log("ezr-core");
    // CaptureStdout must start before the log call so the line is caught.
    testing::internal::CaptureStdout();
    log.log(GetParam().level, "TCP", 0xBEEF, "port %d", 6107);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, StdoutLogLine,
    testing::Values(ColourCase{0, "\033[7;49;93mezr-core;DEBUG;TCP;0000BEEF;port 6107\033[m\n"},
                    ColourCase{1, "\033[mezr-core;NOTICE;TCP;0000BEEF;port 6107\033[m\n"},
                    ColourCase{2, "\033[22;33mezr-core;WARNING;TCP;0000BEEF;port 6107\033[m\n"},
                    ColourCase{3, "\033[22;31mezr-core;ERROR;TCP;0000BEEF;port 6107\033[m\n"},
                    ColourCase{4, "\033[1;31;40mezr-core;FATAL;TCP;0000BEEF;port 6107\033[m\n"},
                    ColourCase{7, "\033[1;31;40mezr-core;FATAL;TCP;0000BEEF;port 6107\033[m\n"},
                    ColourCase{-1, ""}));

} // namespace

/*
 * Checks MonotonicTimer's deadline arithmetic on fixed timespecs and compares its readings with
 * CLOCK_MONOTONIC read directly. It also checks that uint32_t millisecond differences survive a
 * wrap, that sleeps last long enough, and that DeadlineTimer sleeps only until its deadline. The
 * tests expect getInstance to return the same timer on every call.
 */
#include "MonotonicTimer/MonotonicTimer.hpp"

#include <gtest/gtest.h>
#include <time.h>

namespace {

struct DeadlineCase {
    timespec base;
    uint32_t ms;
    timespec expected;
};

class DeadlineArithmetic : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(DeadlineArithmetic, NormalisesNanoseconds)
{
    const DeadlineCase& c = GetParam();
    const timespec got = MonotonicTimer::addMilliseconds(c.base, c.ms);
    EXPECT_EQ(got.tv_sec, c.expected.tv_sec);
    EXPECT_EQ(got.tv_nsec, c.expected.tv_nsec);
}

// 10.8 s plus 1500 ms carries into the seconds as 12.3 s. The largest uint32_t, 4294967295 ms, is
// 4294967 s and 295 ms; added to 3 s and 1 ns it gives 4294970 s and 295000001 ns.
INSTANTIATE_TEST_SUITE_P(Cases, DeadlineArithmetic,
                         ::testing::Values(DeadlineCase{{10, 800000000}, 1500, {12, 300000000}},
                                           DeadlineCase{{10, 0}, 0, {10, 0}},
                                           DeadlineCase{{10, 999999999}, 1, {11, 999999}},
                                           DeadlineCase{{0, 500000000}, 500, {1, 0}},
                                           DeadlineCase{{3, 1}, 4294967295u, {4294970, 295000001}}));

TEST(MonotonicTimer, ReadingsAgreeWithTheClock)
{
    MonotonicTimer* clock = MonotonicTimer::getInstance();
    EXPECT_EQ(clock->getClockId(), CLOCK_MONOTONIC);
    EXPECT_EQ(clock, MonotonicTimer::getInstance());

    timespec before{};
    clock_gettime(CLOCK_MONOTONIC, &before);
    const uint32_t ms = clock->getMilliseconds();
    const uint32_t expected = static_cast<uint32_t>(before.tv_sec * 1000u + before.tv_nsec / 1000000u);
    // Because the difference is unsigned, a reading earlier than before also fails, since it wraps
    // to a huge value.
    EXPECT_LE(ms - expected, 50u);
    EXPECT_LE(clock->getSeconds() - static_cast<uint32_t>(before.tv_sec), 1u);

    const timespec deadline = clock->getDeadline(250);
    // The deadline is measured from the reading taken before it, so the 250 ms may carry up to 250
    // ms of slack.
    const double delta = (deadline.tv_sec - before.tv_sec) + (deadline.tv_nsec - before.tv_nsec) / 1e9;
    EXPECT_GE(delta, 0.25);
    EXPECT_LT(delta, 0.5);
    EXPECT_LT(deadline.tv_nsec, 1000000000L);
}

TEST(MonotonicTimer, UnsignedDifferenceSurvivesTheWrap)
{
    const uint32_t before = 0xFFFFFF00u;
    const uint32_t after = before + 0x200u; // wrapped past 2^32
    EXPECT_LT(after, before);
    // 0xFFFFFF00 plus 0x200 wraps to 0x100, yet the unsigned subtraction still gives 0x200.
    EXPECT_EQ(after - before, 0x200u);
}

// Sleeps of a second and more must not be cut short (usleep refuses them).
TEST(MonotonicTimer, SleepLastsAtLeastTheRequestedTime)
{
    MonotonicTimer* clock = MonotonicTimer::getInstance();
    for (const uint32_t ms : {30u, 1100u}) {
        const uint32_t start = clock->getMilliseconds();
        clock->sleep(ms);
        const uint32_t slept = clock->getMilliseconds() - start;
        EXPECT_GE(slept, ms);
        // An upper bound of one extra second catches a sleep that runs far too long.
        EXPECT_LT(slept, ms + 1000u);
    }
}

TEST(DeadlineTimer, SleepsUntilTheDeadlineOnly)
{
    MonotonicTimer* clock = MonotonicTimer::getInstance();
    DeadlineTimer timer{clock, 60, 0};
    timer.restart();
    const uint32_t start = clock->getMilliseconds();
    timer.sleepUntilDeadline();
    // The check uses 50 ms rather than 60 to allow for time spent between restart and the start
    // reading.
    EXPECT_GE(clock->getMilliseconds() - start, 50u);
    // A deadline already passed does not sleep.
    const uint32_t again = clock->getMilliseconds();
    timer.sleepUntilDeadline();
    EXPECT_LT(clock->getMilliseconds() - again, 20u);
}

} // namespace

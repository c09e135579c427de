/*
 * Checks a timerfd wrapper by watching it with DescriptorSet. It covers periodic and one-shot
 * arming in milliseconds, reading the expiration count as 8 bytes, stop, and the failure of every
 * call on a timer never created. The table shows that a period of 0 differs by mode: periodic
 * fires once, one-shot stays disarmed.
 */
#include "TimerService/TimerFile.hpp"

#include <gtest/gtest.h>
#include <sys/timerfd.h>

#include "Elapsed.hpp"
#include "TempRoot.hpp"
#include "TimerService/DescriptorSet.hpp"

namespace {

// One arming: the period and mode passed to start, then whether and when the first and later
// expiries become readable.
struct ArmCase {
    const char* label;
    uint32_t periodMs;
    bool periodic;
    bool firstExpiry; // readable within a second
    long minFirstMs;  // not before (the kernel never fires early)
    bool laterExpiry; // readable again afterwards
};

class TimerFileArming : public ::testing::TestWithParam<ArmCase> {
protected:
    TempRoot root_;
};

TEST_P(TimerFileArming, ExpiresAsArmed)
{
    const ArmCase& c = GetParam();
    TimerFile timer;
    ASSERT_EQ(timer.create(), 0);
    DescriptorSet firstWait(1000);
    ASSERT_EQ(firstWait.add(timer), 0);

    const Elapsed elapsed;
    EXPECT_EQ(timer.start(c.periodMs, c.periodic), 0);
    // The first wait lasts at most 1000 ms, so any first expiry must arrive within a second.
    ASSERT_EQ(firstWait.select(), c.firstExpiry ? 1 : 0);
    if (!c.firstExpiry) {
        itimerspec setting{};
        // With no expiry, timerfd_gettime must show a zero it_value, that is, a disarmed timer.
        ASSERT_EQ(timerfd_gettime(timer.getFd(), &setting), 0);
        EXPECT_EQ(setting.it_value.tv_sec, 0);
        EXPECT_EQ(setting.it_value.tv_nsec, 0); // disarmed
        return;
    }
    EXPECT_GE(elapsed.ms(), c.minFirstMs);
    // Up to 800 ms past the earliest expected time is accepted as scheduling delay.
    EXPECT_LT(elapsed.ms(), c.minFirstMs + 800);
    uint64_t count = 0;
    ASSERT_EQ(timer.readExpirations(&count), 8);
    EXPECT_GE(count, 1u);

    // After the count is read, a 300 ms wait finds the timer readable again only if it keeps
    // repeating.
    DescriptorSet laterWait(300);
    ASSERT_EQ(laterWait.add(timer), 0);
    EXPECT_EQ(laterWait.select(), c.laterExpiry ? 1 : 0);
}

// A periodic timer fires at once (minimum 0 ms), while the one-shot of 100 ms may not fire before
// 90 ms.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimerFileArming,
    ::testing::Values(ArmCase{"periodicFiresAtOnceAndRepeats", 50, true, true, 0, true},
                      ArmCase{"periodicZeroFiresOnce", 0, true, true, 0, false},
                      ArmCase{"oneShotFiresOnceAfterItsPeriod", 100, false, true, 90, false},
                      ArmCase{"oneShotZeroIsDisarmed", 0, false, false, 0, false}),
    [](const ::testing::TestParamInfo<ArmCase>& testInfo) { return std::string(testInfo.param.label); });

TEST(TimerFile, ExpiriesAccumulateUntilRead)
{
    TimerFile timer;
    ASSERT_EQ(timer.create(), 0);
    ASSERT_EQ(timer.start(10, true), 0);
    usleep(120000);
    uint64_t count = 0;
    ASSERT_EQ(timer.readExpirations(&count), 8);
    // About 12 periods of 10 ms pass in 120 ms and a single read collects them all; at least 5 are
    // required.
    EXPECT_GE(count, 5u);
}

TEST(TimerFile, StopDisarmsAndDropsPendingExpiries)
{
    TimerFile timer;
    ASSERT_EQ(timer.create(), 0);
    ASSERT_EQ(timer.start(10, true), 0);
    usleep(50000);
    // About five expiries were pending, yet the 200 ms wait after stop sees nothing readable.
    EXPECT_EQ(timer.stop(), 0);
    DescriptorSet wait(200);
    ASSERT_EQ(wait.add(timer), 0);
    EXPECT_EQ(wait.select(), 0);
}

TEST(TimerFile, UncreatedTimerFailsEveryOperation)
{
    TimerFile timer;
    uint64_t count = 0;
    EXPECT_EQ(timer.readExpirations(&count), -1);
    EXPECT_EQ(timer.start(10, true), -1);
    EXPECT_EQ(timer.stop(), -1);
}

} // namespace

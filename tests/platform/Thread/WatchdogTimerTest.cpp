/*
 * Checks the watchdog timer on a fake clock, then how threads and the thread registry use it. The
 * table cases show that a watchdog expires only once strictly more than its timeout has passed
 * since construction or the last kick, including across the 32-bit wrap of the millisecond
 * counter. Further tests cover grants that lengthen the timeout until the next kick and the
 * longest kick interval. They also show that the registry reports "Timed out" only for a running
 * thread whose watchdog expired. A final test repeats this on the monotonic clock with a thread
 * that stops kicking and then resumes.
 */
#include <gtest/gtest.h>

#include "MonotonicTimer/MonotonicTimer.hpp"
#include "TempRoot.hpp"
#include "TestThreads.hpp"
#include "Thread/ThreadRegistry.hpp"

namespace {

// One row: the fake clock starts at startMs and advances by elapsedMs, and isExpired must then
// equal expired for a watchdog of timeoutMs.
struct ExpiryCase {
    const char* label;
    uint32_t startMs;
    uint32_t elapsedMs;
    uint32_t timeoutMs;
    bool expired;
};

class WatchdogExpiry : public ::testing::TestWithParam<ExpiryCase> {};

TEST_P(WatchdogExpiry, ExpiresOnlyAfterMoreThanTheTimeout)
{
    const ExpiryCase& c = GetParam();
    FakeTimer clock(c.startMs);
    WatchdogTimer watchdog(&clock, c.timeoutMs);
    clock.advance(c.elapsedMs);
    EXPECT_EQ(watchdog.isExpired(), c.expired);
}

// Wrap rows start 256 ms before the counter wraps and advance 0x100 + 100 = 356 ms, so the clock
// reads 100. 356 is not more than 500 but is more than 300. With a zero timeout, a single elapsed
// millisecond already expires.
INSTANTIATE_TEST_SUITE_P(
    Cases, WatchdogExpiry,
    ::testing::Values(ExpiryCase{"fresh", 0, 0, 200, false}, ExpiryCase{"justBefore", 0, 199, 200, false},
                      ExpiryCase{"exactlyAtTimeout", 0, 200, 200, false},
                      ExpiryCase{"oneMillisecondLate", 0, 201, 200, true},
                      ExpiryCase{"acrossWrapNotYet", 0xFFFFFF00u, 0x100u + 100u, 500, false},
                      ExpiryCase{"acrossWrapExpired", 0xFFFFFF00u, 0x100u + 100u, 300, true},
                      ExpiryCase{"zeroTimeout", 5, 1, 0, true}),
    [](const ::testing::TestParamInfo<ExpiryCase>& testInfo) { return std::string(testInfo.param.label); });

TEST(WatchdogTimer, GrantsAddUpUntilTheNextKick)
{
    FakeTimer clock(0xFFFFFF00u); // across the wrap of the counter
    WatchdogTimer watchdog(&clock, 200);
    // Grants add to the 200 ms timeout: 200 + 210 + 90 = 500, so the watchdog is still alive after
    // 500 ms and expires at 501.
    watchdog.grant(210);
    watchdog.grant(90);
    EXPECT_EQ(watchdog.getGrantedMs(), 300u);
    clock.advance(500);
    EXPECT_FALSE(watchdog.isExpired()) << "200 ms and the grants";
    clock.advance(1);
    EXPECT_TRUE(watchdog.isExpired());
    watchdog.kick();
    EXPECT_EQ(watchdog.getGrantedMs(), 0u);
    // The kick cleared the grants, so 201 ms is again beyond the bare 200 ms timeout.
    clock.advance(201);
    EXPECT_TRUE(watchdog.isExpired()) << "the kick ended the grant";
    // The sum UINT32_MAX + 5 stays at UINT32_MAX rather than wrapping to 4, and the watchdog is no
    // longer expired.
    watchdog.grant(UINT32_MAX);
    watchdog.grant(5);
    EXPECT_EQ(watchdog.getGrantedMs(), UINT32_MAX) << "saturates";
    EXPECT_FALSE(watchdog.isExpired());
}

TEST(WatchdogTimer, KickRestartsTheCountdownAndKeepsTheLongestInterval)
{
    FakeTimer clock(1000);
    WatchdogTimer watchdog(&clock, 200);
    // Zero until the first kick, since no interval has been measured yet.
    EXPECT_EQ(watchdog.getMaxInterval(), 0u);

    clock.advance(3000); // first kick 3 s after construction
    EXPECT_TRUE(watchdog.isExpired());
    watchdog.kick();
    EXPECT_FALSE(watchdog.isExpired());
    // The interval runs from construction at 1000 to the kick at 4000, giving 3000.
    EXPECT_EQ(watchdog.getMaxInterval(), 3000u);

    clock.advance(20);
    watchdog.kick();
    EXPECT_EQ(watchdog.getMaxInterval(), 3000u); // shorter intervals do not lower it

    // The countdown restarted at the last kick, so 200 ms is not enough to expire and 201 ms is.
    clock.advance(200);
    EXPECT_FALSE(watchdog.isExpired());
    clock.advance(1);
    EXPECT_TRUE(watchdog.isExpired());
}

// The fake clock starts at 500 and only moves when a test advances it. Every thread's state is
// read through the registry singleton.
class ThreadWatchdogTest : public ::testing::Test {
protected:
    TempRoot root_;
    FakeTimer clock_{500};
    ThreadRegistry* registry_ = ThreadRegistry::getInstance();
};

TEST_F(ThreadWatchdogTest, RunningThreadTimesOutAndRecoversAtTheNextKick)
{
    // Only this thread gets a watchdog, and it reads the fixture's fake clock; plain has none and
    // serves as the control.
    LoopingThread thread("EzrIoThread", new WatchdogTimer(&clock_, 200));
    LoopingThread plain("NoWatchdog");
    ASSERT_EQ(thread.start(), 0);
    ASSERT_EQ(plain.start(), 0);
    EXPECT_STREQ(ThreadRegistry::stateText(&thread), "Running");
    EXPECT_FALSE(registry_->isAnyThreadTimedOut());

    clock_.advance(200);
    EXPECT_FALSE(thread.isTimedOut());
    EXPECT_STREQ(ThreadRegistry::stateText(&thread), "Running");

    clock_.advance(1);
    EXPECT_TRUE(thread.isTimedOut());
    EXPECT_STREQ(ThreadRegistry::stateText(&thread), "Timed out");
    EXPECT_TRUE(registry_->isAnyThreadTimedOut());
    EXPECT_FALSE(plain.isTimedOut());
    EXPECT_STREQ(ThreadRegistry::stateText(&plain), "Running");

    thread.kickWatchdog();
    EXPECT_FALSE(thread.isTimedOut());
    EXPECT_STREQ(ThreadRegistry::stateText(&thread), "Running");
    EXPECT_FALSE(registry_->isAnyThreadTimedOut());
    // Measured from construction at clock 500 to the kick at 701.
    EXPECT_EQ(thread.getWatchdogMaxInterval(), 201u);
    // A thread without a watchdog reports 0.
    EXPECT_EQ(plain.getWatchdogMaxInterval(), 0u);
}

TEST_F(ThreadWatchdogTest, StoppedThreadWithExpiredWatchdogShowsStopped)
{
    LoopingThread thread("QxPbCommThread", new WatchdogTimer(&clock_, 500));
    clock_.advance(10000);
    // The watchdog is 10000 ms past its 500 ms timeout, but a thread that never started is not
    // counted as timed out.
    EXPECT_FALSE(thread.isTimedOut()); // never started
    EXPECT_STREQ(ThreadRegistry::stateText(&thread), "Stopped");

    ASSERT_EQ(thread.start(), 0);
    // Starting does not reset the watchdog, so the expired state shows at once.
    EXPECT_STREQ(ThreadRegistry::stateText(&thread), "Timed out");
    ASSERT_EQ(thread.stop(), 0);
    EXPECT_STREQ(ThreadRegistry::stateText(&thread), "Stopped");
    // Once stopped, the thread no longer counts toward isAnyThreadTimedOut.
    EXPECT_FALSE(registry_->isAnyThreadTimedOut());
}

// The same on the real clock: a loop that kicks every 20 ms, then stalls, then kicks again.
class KickingThread : public Thread {
public:
    // Uses the real monotonic clock with a 200 ms timeout, against which the loop's 20 ms kicks
    // stay well inside.
    KickingThread() : Thread("Kicking", new WatchdogTimer(MonotonicTimer::getInstance(), 200)) {}
    // Stops the loop thread before the object goes away.
    ~KickingThread() override { stop(); }
    // Atomic because the test thread writes it while the run loop reads it.
    std::atomic<bool> stalled{false};

protected:
    void run() override
    {
        while (isRunning()) {
            if (!stalled) {
                kickWatchdog();
            }
            usleep(20000);
        }
    }
};

TEST_F(ThreadWatchdogTest, RealClockStallIsSeenAndRecovers)
{
    KickingThread thread;
    ASSERT_EQ(thread.start(), 0);
    // Five or so kicks at 20 ms each keep the thread well under its 200 ms timeout.
    usleep(100000);
    EXPECT_STREQ(ThreadRegistry::stateText(&thread), "Running");

    thread.stalled = true;
    EXPECT_TRUE(eventually([&] { return registry_->isAnyThreadTimedOut(); }));
    EXPECT_STREQ(ThreadRegistry::stateText(&thread), "Timed out");

    thread.stalled = false;
    EXPECT_TRUE(eventually([&] { return !registry_->isAnyThreadTimedOut(); }));
    // The gap spanning the stall exceeded the timeout, so it becomes the longest interval.
    EXPECT_GT(thread.getWatchdogMaxInterval(), 200u);
    EXPECT_EQ(thread.stop(), 0);
}

} // namespace

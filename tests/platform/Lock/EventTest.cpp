/*
 * Checks the Event flag word. Setting ORs bits in; waitAll and waitAny block until the mask is
 * met, then return and clear the whole pending word. A wait that times out returns 0 and leaves
 * the bits. The constructor's time-out restarts on every wake-up, while waitAnyFor has a fixed
 * deadline of its own. Blocking waits run on Waiter or plain threads and are judged by elapsed
 * milliseconds from MonotonicTimer.
 */
#include "Lock/Event.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "MonotonicTimer/MonotonicTimer.hpp"

namespace {

using namespace std::chrono_literals;

// Runs one wait on its own thread and keeps its result.
class Waiter {
public:
    // The thread starts in the initializer list. Because thread_ is declared after done_ and
    // result_, both atomics exist before the thread can write them.
    Waiter(Event& event, bool all, uint32_t mask)
        : thread_([this, &event, all, mask] {
              result_ = all ? event.waitAll(mask) : event.waitAny(mask);
              done_ = true;
          })
    {
    }
    // Joining blocks until the wait returns, so each test must satisfy the wait, or let it time
    // out, before the Waiter goes out of scope.
    ~Waiter() { thread_.join(); }
    bool done() const { return done_; }
    uint32_t result() const { return result_; }
    bool waitDone() const
    {
        // Polls at most 200 times at 5 ms each, about one second, before giving up.
        for (int i = 0; i < 200 && !done_; ++i) {
            std::this_thread::sleep_for(5ms);
        }
        return done_;
    }

private:
    std::atomic<bool> done_{false};
    std::atomic<uint32_t> result_{0};
    std::thread thread_;
};

struct WaitCase {
    const char* name;
    bool all;
    uint32_t mask;
    uint32_t firstSet;  // must not satisfy the wait
    uint32_t secondSet; // satisfies it
    uint32_t expected;
};

class EventWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(EventWait, ReturnsTheWholeWordOnceSatisfiedAndClearsIt)
{
    const WaitCase& c = GetParam();
    Event event;
    event.set(c.firstSet);
    Waiter waiter(event, c.all, c.mask);
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(waiter.done()) << "woke on bits that do not satisfy the mask";
    event.set(c.secondSet);
    ASSERT_TRUE(waiter.waitDone());
    EXPECT_EQ(waiter.result(), c.expected);
}

// In AllKeepsForeignBits, 0xA holds only bit 0x2 of mask 0x6, so the wait sleeps. Adding 0x4
// completes the mask, and the whole pending 0xE, foreign bit 0x8 included, comes back. In
// AnyIgnoresOtherBits, 0x4 alone does not wake the wait, and a later 0x1 returns 0x5.
INSTANTIATE_TEST_SUITE_P(Cases, EventWait,
                         ::testing::Values(WaitCase{"AllNeedsEveryBit", true, 0x3, 0x1, 0x2, 0x3},
                                           WaitCase{"AnyIgnoresOtherBits", false, 0x1, 0x4, 0x1, 0x5},
                                           WaitCase{"AllKeepsForeignBits", true, 0x6, 0x8 | 0x2, 0x4, 0xE}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(Event, WaitConsumesEveryPendingBit)
{
    // The argument is the time-out in milliseconds, as the timing tests show. Here it bounds the
    // second wait, whose bit is already gone.
    Event event(100);
    event.set(0x4);
    event.set(0x1);
    EXPECT_EQ(event.waitAny(0x1), 0x5u);
    EXPECT_EQ(event.waitAny(0x4), 0u) << "0x4 was consumed by the first wait";
}

TEST(Event, BitsSetBeforeTheWaitReturnAtOnce)
{
    Event event(5000);
    event.set(0x10);
    const uint32_t start = MonotonicTimer::getInstance()->getMilliseconds();
    EXPECT_EQ(event.waitAll(0x10), 0x10u);
    // Unsigned subtraction of millisecond counts stays correct across a wrap of the counter.
    EXPECT_LT(MonotonicTimer::getInstance()->getMilliseconds() - start, 100u);
}

TEST(Event, TimesOutWithZeroAndLeavesFlagsUntouched)
{
    Event event(800);
    event.set(0x2);
    MonotonicTimer* clock = MonotonicTimer::getInstance();
    const uint32_t start = clock->getMilliseconds();
    EXPECT_EQ(event.waitAny(0x1), 0u);
    const uint32_t waited = clock->getMilliseconds() - start;
    EXPECT_GE(waited, 790u);
    EXPECT_LT(waited, 2000u);
    EXPECT_EQ(event.waitAny(0x2), 0x2u) << "the timed-out wait must not consume pending bits";
}

// The time-out bounds the quiet time between wake-ups: each non-matching set restarts it.
TEST(Event, EachWakeUpStartsAFreshTimeOut)
{
    // Sets at about 200, 400 and 600 ms each restart the 300 ms time-out, so the wait ends near
    // 900 ms. A time-out that did not restart would end at 300 ms.
    Event event(300);
    MonotonicTimer* clock = MonotonicTimer::getInstance();
    const uint32_t start = clock->getMilliseconds();
    std::thread setter([&] {
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(200ms);
            event.set(0x100);
        }
    });
    EXPECT_EQ(event.waitAll(0x1), 0u);
    setter.join();
    EXPECT_GE(clock->getMilliseconds() - start, 850u);
}

// A wait with a time-out of its own ends at its deadline, also on an event that waits for ever,
// and wake-ups do not push the deadline on.
TEST(Event, WaitAnyForEndsAtItsOwnDeadline)
{
    MonotonicTimer* clock = MonotonicTimer::getInstance();
    Event forever;
    forever.set(0x2);
    uint32_t start = clock->getMilliseconds();
    EXPECT_EQ(forever.waitAnyFor(0x1, 200), 0u);
    uint32_t waited = clock->getMilliseconds() - start;
    EXPECT_GE(waited, 195u);
    EXPECT_LT(waited, 2000u);
    // With a zero time-out, pending bits that match are returned at once.
    EXPECT_EQ(forever.waitAnyFor(0x2, 0), 0x2u) << "the timed-out wait must not consume pending bits";

    // Each set comes 150 ms after the last, inside the 200 ms window. If sets restarted the wait,
    // it would run until 200 ms after the last set at 600, past 700.
    Event event(5000);
    start = clock->getMilliseconds();
    std::thread setter([&] {
        for (int i = 0; i < 4; ++i) {
            std::this_thread::sleep_for(150ms);
            event.set(0x100);
        }
    });
    EXPECT_EQ(event.waitAnyFor(0x1, 200), 0u);
    waited = clock->getMilliseconds() - start;
    setter.join();
    EXPECT_GE(waited, 195u);
    EXPECT_LT(waited, 700u) << "a wake-up restarted the wait";
}

TEST(Event, WaitAnyForReturnsOnTheMatchingSet)
{
    Event event;
    std::atomic<uint32_t> result{0};
    std::thread waiter([&] { result = event.waitAnyFor(0x1, 10000); });
    std::this_thread::sleep_for(50ms);
    event.set(0x4);
    event.set(0x1);
    waiter.join();
    // 0x4 alone does not satisfy mask 0x1; the later 0x1 does, and the wait returns both bits.
    EXPECT_EQ(result.load(), 0x5u);
    EXPECT_EQ(event.waitAnyFor(0x4, 0), 0u) << "the wait consumed every pending bit";
}

TEST(Event, WithoutTimeOutWaitsForTheMatchingSet)
{
    Event event;
    // Using the top bit of the word checks that no bit is lost to sign or width.
    Waiter waiter(event, false, 0x80000000u);
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(waiter.done());
    event.set(0x80000000u);
    ASSERT_TRUE(waiter.waitDone());
    EXPECT_EQ(waiter.result(), 0x80000000u);
}

} // namespace

#include "TimerService/TimerService.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "Elapsed.hpp"
#include "Eventually.hpp"
#include "TempRoot.hpp"

namespace {

class CountingCallback : public TimerService::CallbackInterface {
public:
    explicit CountingCallback(useconds_t workUs = 0) : workUs_(workUs) {}
    void onTimer() override
    {
        ++calls;
        if (workUs_ > 0) {
            usleep(workUs_);
        }
    }
    std::atomic<int> calls{0};

private:
    useconds_t workUs_;
};

// The number the next descriptor will get (the lowest free one).
int nextDescriptorNumber()
{
    const int probe = dup(STDERR_FILENO);
    EXPECT_GE(probe, 0);
    close(probe);
    return probe;
}

bool isTimerDescriptor(int fd)
{
    itimerspec setting{};
    return timerfd_gettime(fd, &setting) == 0;
}

bool isClosed(int fd)
{
    return fcntl(fd, F_GETFD) == -1 && errno == EBADF;
}

class TimerServiceTest : public ::testing::Test {
protected:
    ~TimerServiceTest() override
    {
        service_.stop();
        service_.removeTimer(&pacer_);
    }

    // A timer added while the thread waits is first seen at the next pass, up to one select
    // time-out later. In the daemon short-period timers keep the passes close together; a
    // 10 ms pacer registered before the start does the same here.
    void startPaced()
    {
        ASSERT_EQ(service_.addTimer(&pacer_, 10), 0);
        ASSERT_EQ(service_.start(), 0);
    }

    TempRoot root_;
    TimerService service_;
    CountingCallback pacer_;
};

TEST_F(TimerServiceTest, CallsAtOnceThenEveryPeriod)
{
    startPaced();
    CountingCallback callback;
    const Elapsed elapsed;
    ASSERT_EQ(service_.addTimer(&callback, 200), 0);
    ASSERT_TRUE(eventually([&] { return callback.calls.load() >= 1; }));
    EXPECT_LT(elapsed.ms(), 150); // at once, not after a period

    usleep(1100000);
    // About six calls (0, 200, ..., 1000 ms); generous either way.
    EXPECT_GE(callback.calls.load(), 3);
    EXPECT_LE(callback.calls.load(), 9);
    service_.removeTimer(&callback);
}

TEST_F(TimerServiceTest, SecondAddFailsAndKeepsTheFirstPeriod)
{
    startPaced();
    CountingCallback callback;
    ASSERT_EQ(service_.addTimer(&callback, 300), 0);
    EXPECT_EQ(service_.addTimer(&callback, 20), -1);
    usleep(1000000);
    // About four calls at 300 ms; fifty had the period changed to 20 ms.
    EXPECT_GE(callback.calls.load(), 2);
    EXPECT_LE(callback.calls.load(), 7);
    service_.removeTimer(&callback);
}

TEST_F(TimerServiceTest, TimerAddedDuringAnIdleWaitIsSeenAtTheNextPass)
{
    ASSERT_EQ(service_.start(), 0);
    usleep(50000); // inside a select on an empty set
    CountingCallback callback;
    const Elapsed elapsed;
    ASSERT_EQ(service_.addTimer(&callback, 100), 0);
    ASSERT_TRUE(eventually([&] { return callback.calls.load() >= 1; }));
    EXPECT_LT(elapsed.ms(), 2000); // within one time-out of 1000 ms, generously
    const int first = callback.calls.load();
    EXPECT_TRUE(eventually([&] { return callback.calls.load() >= first + 3; }, 2000));
    service_.removeTimer(&callback);
}

TEST_F(TimerServiceTest, TimersAddedBeforeTheThreadStartsAreCalledOnceItRuns)
{
    CountingCallback callback;
    ASSERT_EQ(service_.addTimer(&callback, 5000), 0);
    usleep(100000);
    EXPECT_EQ(callback.calls.load(), 0);
    ASSERT_EQ(service_.start(), 0);
    EXPECT_TRUE(eventually([&] { return callback.calls.load() == 1; }));
    service_.removeTimer(&callback);
}

TEST_F(TimerServiceTest, SlowCallbackIsCalledOncePerPassNotOncePerPeriod)
{
    startPaced();
    CountingCallback slow(50000); // 50 ms of work on a 10 ms period
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(service_.addTimer(&slow, 10), 0);
    usleep(1000000);
    service_.removeTimer(&slow);
    // The sleep may overrun on a loaded machine: bound the calls by the time that passed.
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    // One call per 50 ms pass (about twenty a second); one per 10 ms period if missed
    // periods were made up.
    EXPECT_GE(slow.calls.load(), 5);
    EXPECT_LE(slow.calls.load(), elapsedMs / 40 + 2) << "after " << elapsedMs << " ms";
}

TEST_F(TimerServiceTest, RemovingAnUnknownCallbackChangesNothing)
{
    startPaced();
    CountingCallback registered;
    CountingCallback stranger;
    ASSERT_EQ(service_.addTimer(&registered, 50), 0);
    service_.removeTimer(&stranger);
    const int before = registered.calls.load();
    EXPECT_TRUE(eventually([&] { return registered.calls.load() >= before + 3; }));
    EXPECT_EQ(stranger.calls.load(), 0);

    service_.removeTimer(&registered);
    service_.removeTimer(&registered);                // twice is harmless
    EXPECT_EQ(service_.addTimer(&registered, 50), 0); // and it may come back
    service_.removeTimer(&registered);
}

// The service thread waits in select on a snapshot that still holds the removed timer's
// descriptor: the callback must never run again (its object may already be gone) and the
// descriptor is closed only once that wait is over.
TEST_F(TimerServiceTest, CallbackRemovedDuringAWaitIsNeverCalledAgainAndItsDescriptorCloses)
{
    ASSERT_EQ(service_.start(), 0);
    CountingCallback neighbour;
    ASSERT_EQ(service_.addTimer(&neighbour, 100), 0);

    auto removed = std::make_unique<CountingCallback>();
    const int fd = nextDescriptorNumber();
    ASSERT_EQ(service_.addTimer(removed.get(), 300), 0);
    ASSERT_TRUE(isTimerDescriptor(fd));
    ASSERT_TRUE(eventually([&] { return removed->calls.load() >= 1; }));
    usleep(50000); // the thread is back in select

    const int callsAtRemoval = removed->calls.load();
    service_.removeTimer(removed.get());
    EXPECT_EQ(removed->calls.load(), callsAtRemoval);
    removed.reset(); // a stale call would now touch freed memory

    EXPECT_TRUE(eventually([&] { return isClosed(fd); }, 3000));
    const int neighbourBefore = neighbour.calls.load();
    usleep(700000);                                         // past two more periods of the removed timer
    EXPECT_GE(neighbour.calls.load(), neighbourBefore + 3); // the pass goes on for the others
    service_.removeTimer(&neighbour);
}

TEST_F(TimerServiceTest, StopsWithinAboutOneSecondWithNoTimers)
{
    ASSERT_EQ(service_.start(), 0);
    usleep(50000);
    const Elapsed elapsed;
    EXPECT_EQ(service_.stop(), 0);
    EXPECT_LT(elapsed.ms(), 2500);
    EXPECT_FALSE(service_.isRunning());
}

TEST_F(TimerServiceTest, DestructorClosesTheRemainingTimers)
{
    CountingCallback first;
    CountingCallback second;
    std::vector<int> fds;
    {
        TimerService local;
        for (CountingCallback* callback : {&first, &second}) {
            fds.push_back(nextDescriptorNumber());
            ASSERT_EQ(local.addTimer(callback, 100), 0);
            ASSERT_TRUE(isTimerDescriptor(fds.back()));
        }
    }
    for (int fd : fds) {
        EXPECT_TRUE(isClosed(fd)) << fd;
    }
    EXPECT_EQ(first.calls.load() + second.calls.load(), 0);
}

// Registration from another thread while the service runs; under ThreadSanitizer this
// checks that the list and the set are only touched under the service lock.
TEST_F(TimerServiceTest, ConcurrentAddAndRemoveLeaveNoCallsBehind)
{
    startPaced();
    std::vector<std::unique_ptr<CountingCallback>> callbacks;
    for (int i = 0; i < 4; ++i) {
        callbacks.push_back(std::make_unique<CountingCallback>());
    }
    for (int round = 0; round < 200; ++round) {
        CountingCallback* callback = callbacks[round % callbacks.size()].get();
        if (round % 3 == 2) {
            service_.removeTimer(callback);
        } else {
            service_.addTimer(callback, 1 + round % 5);
        }
        usleep(500);
    }
    for (auto& callback : callbacks) {
        service_.removeTimer(callback.get());
    }
    int total = 0;
    for (auto& callback : callbacks) {
        total += callback->calls.load();
    }
    EXPECT_GT(total, 0);
    usleep(200000);
    int after = 0;
    for (auto& callback : callbacks) {
        after += callback->calls.load();
    }
    EXPECT_EQ(after, total);
}

TEST(TimerServiceInstance, IsOneNamedThread)
{
    TimerService* instance = TimerService::getInstance();
    EXPECT_EQ(instance, TimerService::getInstance());
    char name[16];
    instance->getName(name, sizeof name);
    EXPECT_STREQ(name, "TimerService");
}

} // namespace

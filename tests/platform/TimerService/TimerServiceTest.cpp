#include "TimerService/TimerService.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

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

// A timer that expires when the test says so: an eventfd read as the expiration count. Arming
// and disarming (timerfd calls) fail on it and do nothing, so periods never fire on their own.
class ManualTimer : public TimerFile {
public:
    ManualTimer() { adopt(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)); }
    void fire(uint64_t expirations = 1)
    {
        ASSERT_EQ(write(fd_, &expirations, sizeof expirations), static_cast<ssize_t>(sizeof expirations));
    }
};

// The service with manual timers; each one it made stays reachable by the order of creation
// until the service removes it.
class ManualTimerService : public TimerService {
public:
    ~ManualTimerService() override { stop(); }

    ManualTimer* timer(size_t index)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return index < made_.size() ? made_[index] : nullptr;
    }
    size_t made()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return made_.size();
    }

protected:
    std::unique_ptr<TimerFile> createTimerFile() override
    {
        auto timer = std::make_unique<ManualTimer>();
        std::lock_guard<std::mutex> hold(mutex_);
        made_.push_back(timer.get());
        return timer;
    }

private:
    std::mutex mutex_;
    std::vector<ManualTimer*> made_;
};

class TimerServiceTest : public ::testing::Test {
protected:
    ~TimerServiceTest() override { service_.stop(); }

    TempRoot root_;
    ManualTimerService service_;
};

TEST_F(TimerServiceTest, CallsOncePerPassHoweverManyPeriodsWentBy)
{
    CountingCallback slow;
    CountingCallback witness;
    ASSERT_EQ(service_.addTimer(&slow, 10), 0);
    ASSERT_EQ(service_.addTimer(&witness, 10), 0);
    service_.timer(0)->fire(5); // five periods missed before the thread runs
    ASSERT_EQ(service_.start(), 0);
    ASSERT_TRUE(eventually([&] { return slow.calls.load() == 1; }));

    service_.timer(1)->fire(); // a later pass, which the missed periods do not reach
    ASSERT_TRUE(eventually([&] { return witness.calls.load() == 1; }));
    EXPECT_EQ(slow.calls.load(), 1);

    service_.timer(0)->fire();
    EXPECT_TRUE(eventually([&] { return slow.calls.load() == 2; }));
    service_.removeTimer(&slow);
    service_.removeTimer(&witness);
}

TEST_F(TimerServiceTest, SecondAddFailsAndKeepsTheFirstTimer)
{
    CountingCallback callback;
    ASSERT_EQ(service_.addTimer(&callback, 300), 0);
    EXPECT_EQ(service_.addTimer(&callback, 20), -1);
    EXPECT_EQ(service_.made(), 1u) << "no second timer is even made";
    ASSERT_EQ(service_.start(), 0);
    service_.timer(0)->fire();
    EXPECT_TRUE(eventually([&] { return callback.calls.load() == 1; }));
    service_.removeTimer(&callback);
}

TEST_F(TimerServiceTest, TimerAddedWhileTheThreadWaitsIsServedFromALaterPass)
{
    ASSERT_EQ(service_.start(), 0);
    CountingCallback callback;
    ASSERT_EQ(service_.addTimer(&callback, 100), 0);
    service_.timer(0)->fire();
    // At the latest once the wait under way times out.
    EXPECT_TRUE(eventually([&] { return callback.calls.load() == 1; }));
    service_.removeTimer(&callback);
}

TEST_F(TimerServiceTest, TimersAddedBeforeTheThreadStartsAreCalledOnceItRuns)
{
    CountingCallback callback;
    ASSERT_EQ(service_.addTimer(&callback, 5000), 0);
    service_.timer(0)->fire();
    EXPECT_EQ(callback.calls.load(), 0) << "nothing runs before the thread";
    ASSERT_EQ(service_.start(), 0);
    EXPECT_TRUE(eventually([&] { return callback.calls.load() == 1; }));
    service_.removeTimer(&callback);
}

TEST_F(TimerServiceTest, RemovingAnUnknownCallbackChangesNothing)
{
    ASSERT_EQ(service_.start(), 0);
    CountingCallback registered;
    CountingCallback stranger;
    ASSERT_EQ(service_.addTimer(&registered, 50), 0);
    service_.removeTimer(&stranger);
    service_.timer(0)->fire();
    EXPECT_TRUE(eventually([&] { return registered.calls.load() == 1; }));
    EXPECT_EQ(stranger.calls.load(), 0);

    service_.removeTimer(&registered);
    service_.removeTimer(&registered);                // twice is harmless
    EXPECT_EQ(service_.addTimer(&registered, 50), 0); // and it may come back
    service_.removeTimer(&registered);
}

// The service thread may wait in select on a snapshot that still holds the removed timer's
// descriptor: the callback must never run again (its object may already be gone) and the
// descriptor is closed only once that wait is over.
TEST_F(TimerServiceTest, CallbackRemovedWithAnExpiryPendingIsNeverCalledAgainAndItsDescriptorCloses)
{
    ASSERT_EQ(service_.start(), 0);
    CountingCallback neighbour;
    ASSERT_EQ(service_.addTimer(&neighbour, 100), 0);
    auto removed = std::make_unique<CountingCallback>();
    const int fd = nextDescriptorNumber();
    ASSERT_EQ(service_.addTimer(removed.get(), 300), 0);
    ASSERT_EQ(service_.timer(1)->getFd(), fd);
    service_.timer(1)->fire();
    ASSERT_TRUE(eventually([&] { return removed->calls.load() == 1; }));

    service_.timer(1)->fire(); // pending when it goes, or served before removeTimer returns
    service_.removeTimer(removed.get());
    const int callsAtRemoval = removed->calls.load();
    removed.reset(); // a stale call would now touch freed memory

    for (int round = 1; round <= 2; ++round) { // two more passes
        service_.timer(0)->fire();
        ASSERT_TRUE(eventually([&] { return neighbour.calls.load() == round; }));
    }
    EXPECT_TRUE(eventually([&] { return isClosed(fd); }));
    EXPECT_LE(callsAtRemoval, 2);
    service_.removeTimer(&neighbour);
}

TEST_F(TimerServiceTest, StopEndsTheThreadAndAStartRunsItAgain)
{
    CountingCallback callback;
    ASSERT_EQ(service_.addTimer(&callback, 100), 0);
    ASSERT_EQ(service_.start(), 0);
    EXPECT_EQ(service_.stop(), 0);
    EXPECT_FALSE(service_.isRunning());
    service_.timer(0)->fire();
    ASSERT_EQ(service_.start(), 0);
    EXPECT_TRUE(eventually([&] { return callback.calls.load() == 1; }));
    service_.removeTimer(&callback);
}

TEST(TimerServiceReal, DestructorClosesTheRemainingTimers)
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

// For ThreadSanitizer (label "tsan"): registration from another thread while the service runs
// on real timers, to show that the list and the set are only touched under the service lock.
TEST(TimerServiceRace, ConcurrentAddAndRemoveLeaveNoCallsBehind)
{
    TempRoot root;
    TimerService service;
    CountingCallback pacer;
    ASSERT_EQ(service.addTimer(&pacer, 10), 0);
    ASSERT_EQ(service.start(), 0);
    std::vector<std::unique_ptr<CountingCallback>> callbacks;
    for (int i = 0; i < 4; ++i) {
        callbacks.push_back(std::make_unique<CountingCallback>());
    }
    for (int round = 0; round < 200; ++round) {
        CountingCallback* callback = callbacks[round % callbacks.size()].get();
        if (round % 3 == 2) {
            service.removeTimer(callback);
        } else {
            service.addTimer(callback, 1 + round % 5);
        }
        usleep(500);
    }
    for (auto& callback : callbacks) {
        service.removeTimer(callback.get());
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
    service.stop();
    service.removeTimer(&pacer);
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

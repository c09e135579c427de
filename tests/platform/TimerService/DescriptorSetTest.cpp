/*
 * Checks a select()-based descriptor set created with a time-out in milliseconds. add and remove
 * maintain a master set; select waits on it and returns the number of ready descriptors, or 0 on
 * time-out; isReady answers for the last select. enableWake adds a wake that ends a select early
 * without being counted, and copies of the set share that wake. Descriptors that are not open, or
 * whose number select cannot hold, are refused by add and remove.
 */
#include "TimerService/DescriptorSet.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "Elapsed.hpp"
#include "Eventually.hpp"
#include "FileDescriptor/SignalFd.hpp"
#include "TempRoot.hpp"

namespace {

// Two eventfds are opened per test. Only signalled_ is ever written, so quiet_ never becomes
// readable.
class DescriptorSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(quiet_.open(), 0);
        ASSERT_EQ(signalled_.open(), 0);
    }

    TempRoot root_;
    EventFd quiet_;
    EventFd signalled_;
};

TEST_F(DescriptorSetTest, WaitsTheFullTimeOutEveryTime)
{
    DescriptorSet set(300);
    ASSERT_EQ(set.add(quiet_), 0);
    // Two rounds show that each select waits the full 300 ms again, not just the first; 290 leaves
    // 10 ms of slack.
    for (int round = 0; round < 2; ++round) {
        const Elapsed elapsed;
        EXPECT_EQ(set.select(), 0) << "round " << round;
        EXPECT_GE(elapsed.ms(), 290) << "round " << round;
        EXPECT_LT(elapsed.ms(), 2000) << "round " << round;
        EXPECT_FALSE(set.isReady(quiet_));
    }
}

TEST_F(DescriptorSetTest, ReportsOnlyTheReadyDescriptorsOfTheMasterSet)
{
    DescriptorSet set(200);
    ASSERT_EQ(set.add(quiet_), 0);
    ASSERT_EQ(set.add(signalled_), 0);
    // An eventfd write moves one 8-byte counter, hence 8.
    ASSERT_EQ(signalled_.write(1), 8);

    EXPECT_EQ(set.select(), 1);
    EXPECT_TRUE(set.isReady(signalled_));
    EXPECT_FALSE(set.isReady(quiet_));

    // Still readable, but no longer watched.
    ASSERT_EQ(set.remove(signalled_), 0);
    // signalled_ still holds its unread count, yet select times out with 0 because it left the
    // master set.
    EXPECT_EQ(set.select(), 0);
    EXPECT_FALSE(set.isReady(signalled_));
}

TEST_F(DescriptorSetTest, DescriptorsOutsideTheSetAreRefused)
{
    EventFd closed;
    DescriptorSet set(100);
    // A never-opened EventFd is refused by add, remove and isReady alike.
    EXPECT_EQ(set.add(closed), -1);
    EXPECT_EQ(set.remove(closed), -1);
    EXPECT_FALSE(set.isReady(closed));

    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const int high = FD_SETSIZE + 100;
    // Raises the soft limit to high + 1 so that dup2 may use the number high; the test is skipped
    // when even the hard limit cannot allow it.
    if (limit.rlim_cur <= static_cast<rlim_t>(high)) {
        if (limit.rlim_max <= static_cast<rlim_t>(high)) {
            GTEST_SKIP() << "descriptor limit too low for a number above FD_SETSIZE";
        }
        limit.rlim_cur = static_cast<rlim_t>(high) + 1;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    ASSERT_EQ(dup2(signalled_.getFd(), high), high);
    FileDescriptor beyond(high); // the same eventfd under a number select cannot hold

    ASSERT_EQ(signalled_.write(1), 8);
    EXPECT_EQ(set.add(beyond), -1);
    EXPECT_EQ(set.remove(beyond), -1);
    EXPECT_EQ(set.select(), 0); // nothing was added
    EXPECT_FALSE(set.isReady(beyond));
}

// Long enough that no test sits it out: only readiness or a wake ends these waits.
constexpr uint32_t kLongWaitMs = 60000;

TEST_F(DescriptorSetTest, WakeEndsTheNextSelectAtOnceAndCountsNothing)
{
    DescriptorSet set(kLongWaitMs);
    ASSERT_EQ(set.enableWake(), 0);
    ASSERT_EQ(set.add(quiet_), 0);
    set.wake();
    set.wake(); // wakes that come together end one select
    int result = -2;
    ASSERT_TRUE(endsPromptly([&] { result = set.select(); }));
    EXPECT_EQ(result, 0) << "a wake alone reads like a time-out";
    EXPECT_FALSE(set.isReady(quiet_));
}

TEST_F(DescriptorSetTest, WakeFromAnotherThreadEndsTheSelectUnderWay)
{
    DescriptorSet set(kLongWaitMs);
    ASSERT_EQ(set.enableWake(), 0);
    std::atomic<bool> returned{false};
    // Without a wake this select would block for the full 60 s.
    std::thread waiter([&] {
        set.select();
        returned = true;
    });
    // Repeated, since the first wake may land before the wait began and end only that.
    EXPECT_TRUE(eventually([&] {
        set.wake();
        return returned.load();
    }));
    waiter.join();
}

TEST_F(DescriptorSetTest, WakeBesideReadyDescriptorsCountsOnlyThem)
{
    DescriptorSet set(kLongWaitMs);
    ASSERT_EQ(set.enableWake(), 0);
    ASSERT_EQ(set.add(quiet_), 0);
    ASSERT_EQ(set.add(signalled_), 0);
    ASSERT_EQ(signalled_.write(1), 8);
    set.wake();
    // The wake ended the wait but is not counted, so only signalled_ makes up the 1.
    EXPECT_EQ(set.select(), 1);
    EXPECT_TRUE(set.isReady(signalled_));
    EXPECT_FALSE(set.isReady(quiet_));
}

TEST_F(DescriptorSetTest, CopiesShareTheWake)
{
    DescriptorSet master(kLongWaitMs);
    ASSERT_EQ(master.enableWake(), 0);
    // Copied after enableWake, so a wake on the master ends a select on the copy.
    DescriptorSet snapshot(master);
    master.wake();
    int result = -2;
    ASSERT_TRUE(endsPromptly([&] { result = snapshot.select(); }));
    EXPECT_EQ(result, 0);
}

} // namespace

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "Sanitizers.hpp"
#include "TempRoot.hpp"
#include "TestThreads.hpp"
#include "Thread/ThreadRegistry.hpp"

namespace {

class ThreadTest : public ::testing::Test {
protected:
    TempRoot root_;
};

TEST_F(ThreadTest, LongNameIsCutTo15CharactersAlsoForTheOperatingSystem)
{
    LoopingThread thread("ABCDEFGHIJKLMNOPQRST"); // 20 characters
    char name[32];
    std::memset(name, 'x', sizeof name);
    thread.getName(name, sizeof name);
    EXPECT_STREQ(name, "ABCDEFGHIJKLMNO");

    ASSERT_EQ(thread.start(), 0);
    ASSERT_TRUE(eventually([&] { return thread.entries.load() == 1; }));
    EXPECT_EQ(thread.osName, "ABCDEFGHIJKLMNO");
}

TEST_F(ThreadTest, GetNameCopiesLikeStrncpy)
{
    LoopingThread thread("Worker");
    char small[4] = {'x', 'x', 'x', 'x'};
    thread.getName(small, 3);
    EXPECT_EQ(std::string(small, 4), "Worx"); // three bytes, no terminator: strncpy's rule
    char exact[16];
    std::memset(exact, 'x', sizeof exact);
    thread.getName(exact, sizeof exact);
    EXPECT_STREQ(exact, "Worker");
    EXPECT_EQ(exact[15], '\0'); // padded with NULs
}

TEST_F(ThreadTest, StartTwiceFailsAndCreatesNothing)
{
    LoopingThread thread("Twice");
    ASSERT_EQ(thread.start(), 0);
    EXPECT_TRUE(thread.isRunning());
    EXPECT_EQ(thread.start(), -1);
    EXPECT_EQ(thread.startNoWait(), -1);
    usleep(20000);
    EXPECT_EQ(thread.entries.load(), 1);
    EXPECT_EQ(thread.stop(), 0);
}

TEST_F(ThreadTest, StartOfABodyThatReturnsAtOnceNeverHangs)
{
    ReturningThread thread;
    // The body often ends before start polls at all; each start must still return, and
    // must not leave an unjoined thread behind for the next one.
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(thread.start(), 0) << "round " << i;
        ASSERT_TRUE(eventually([&] { return !thread.isRunning(); }));
        EXPECT_EQ(thread.stop(), -1);
    }
    EXPECT_EQ(thread.entries.load(), 200);
}

TEST_F(ThreadTest, StopJoinsAndStartRunsTheBodyAgain)
{
    LoopingThread thread("Restart");
    EXPECT_EQ(thread.stop(), -1); // never started

    ASSERT_EQ(thread.start(), 0);
    EXPECT_EQ(thread.stop(), 0);
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(thread.entries.load(), 1);
    EXPECT_EQ(thread.stop(), -1);

    ASSERT_EQ(thread.start(), 0);
    EXPECT_TRUE(thread.isRunning());
    EXPECT_TRUE(eventually([&] { return thread.entries.load() == 2; }));
    EXPECT_EQ(thread.stop(), 0);
}

// A body that ends its own loop through setRunning(false) may still be finishing its pass
// when the owner starts it again; the old and the new body must never overlap.
class SelfEndingThread : public Thread {
public:
    SelfEndingThread() : Thread("SelfEnding") {}
    ~SelfEndingThread() override { stop(); }
    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};
    std::atomic<int> entries{0};

protected:
    void run() override
    {
        const int now = ++inside;
        if (now > maxInside.load()) {
            maxInside = now;
        }
        ++entries;
        setRunning(false);
        usleep(30000); // the rest of the pass
        --inside;
    }
};

TEST_F(ThreadTest, RestartAfterTheBodyEndedItselfNeverRunsTwoBodies)
{
    SelfEndingThread thread;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(thread.start(), 0);
        ASSERT_TRUE(eventually([&] { return !thread.isRunning(); }));
    }
    ASSERT_TRUE(eventually([&] { return thread.inside.load() == 0; }));
    EXPECT_EQ(thread.entries.load(), 5);
    EXPECT_EQ(thread.maxInside.load(), 1);
}

TEST_F(ThreadTest, RegistryCountsObjectsForTheirLifetimeAndRunningOnesWhileRunning)
{
    ThreadRegistry* registry = ThreadRegistry::getInstance();
    const int before = registry->count();
    const int runningBefore = registry->countRunning();
    {
        LoopingThread a("A");
        LoopingThread b("B");
        EXPECT_EQ(registry->count(), before + 2);
        EXPECT_EQ(registry->countRunning(), runningBefore);
        ASSERT_EQ(a.start(), 0);
        EXPECT_EQ(registry->countRunning(), runningBefore + 1);
        EXPECT_EQ(a.stop(), 0);
        EXPECT_EQ(registry->countRunning(), runningBefore);
    }
    EXPECT_EQ(registry->count(), before);
}

// Waits a minute per pass unless woken: only onStopRequested can end a stop in time.
class SleepyThread : public Thread {
public:
    SleepyThread() : Thread("Sleepy") {}
    ~SleepyThread() override { stop(); }

    std::atomic<int> wakes{0};
    std::atomic<bool> runningWhenWoken{true};

protected:
    void run() override
    {
        std::unique_lock<std::mutex> hold(mutex_);
        while (isRunning()) {
            woken_.wait_for(hold, std::chrono::minutes(1), [this] { return wake_; });
            wake_ = false;
        }
    }
    void onStopRequested() override
    {
        runningWhenWoken = isRunning();
        ++wakes;
        std::lock_guard<std::mutex> hold(mutex_);
        wake_ = true;
        woken_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    bool wake_ = false;
};

TEST_F(ThreadTest, StopWakesTheBodyOnceItsFlagIsClear)
{
    SleepyThread thread;
    ASSERT_EQ(thread.start(), 0);
    int stopped = -2;
    ASSERT_TRUE(endsPromptly([&] { stopped = thread.stop(); })) << "the stop sat out the body's wait";
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(thread.wakes.load(), 1);
    EXPECT_FALSE(thread.runningWhenWoken) << "woken before the flag was cleared, it would wait again";
    EXPECT_EQ(thread.stop(), -1);
    EXPECT_EQ(thread.wakes.load(), 1) << "a stop of a stopped thread wakes nothing";
}

// A body that never looks at its flag: it runs until the test lets it go.
class StuckThread : public Thread {
public:
    StuckThread() : Thread("Stuck") {}

protected:
    void run() override
    {
        for (;;) {
            pause();
        }
    }
};

TEST_F(ThreadTest, DestroyingARunningThreadIsAProgrammingError)
{
#if defined(NDEBUG)
    GTEST_SKIP() << "built without assertions";
#elif defined(ZR2S_TSAN)
    // The race this assertion stops (the object freed under its running body) is what
    // ThreadSanitizer reports first.
    GTEST_SKIP() << "ThreadSanitizer reports the misuse before the assertion can";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto* thread = new StuckThread;
            thread->start();
            delete thread;
        },
        "running_");
#endif
}

} // namespace

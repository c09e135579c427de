#include <gtest/gtest.h>

#include <cstring>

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

} // namespace

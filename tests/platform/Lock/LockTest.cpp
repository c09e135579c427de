/*
 * Checks the lock types with contender threads. A recursive mutex taken twice needs two releases,
 * a plain mutex excludes other threads, ScopedLock on a read-write lock takes the write side, and
 * readers share while a writer waits for them. Each contender runs on its own thread, and the test
 * polls whether it got the lock.
 */
#include "Lock/Lock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "Lock/ScopedLock.hpp"

namespace {

using namespace std::chrono_literals;

// Starts a thread that takes the lock through acquire() and reports when it got it.
template <typename Acquire> class Contender {
public:
    // The thread starts in the initializer list. thread_ follows got_ in declaration order, so the
    // flag exists before the thread sets it.
    explicit Contender(Acquire acquire)
        : thread_([this, acquire] {
              acquire();
              got_ = true;
          })
    {
    }
    // Joining means the contender must be able to get the lock before it is destroyed.
    ~Contender() { thread_.join(); }
    bool got() const { return got_; }
    // Waits up to a second for the contender to get the lock.
    bool waitGot() const
    {
        for (int i = 0; i < 100 && !got_; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        return got_;
    }

private:
    std::atomic<bool> got_{false};
    std::thread thread_;
};

TEST(RecursiveMutex, HolderMayRetakeAndOthersWaitForTheLastRelease)
{
    RecursiveMutex mutex;
    EXPECT_EQ(mutex.lock(), 0);
    EXPECT_EQ(mutex.lock(), 0);
    Contender other([&] {
        mutex.lock();
        mutex.unlock();
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(other.got());
    mutex.unlock();
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(other.got()) << "one release of two must keep the mutex held";
    mutex.unlock();
    EXPECT_TRUE(other.waitGot());
}

TEST(Mutex, ExcludesOtherThreads)
{
    Mutex mutex;
    // Held in an optional declared outside the lock scope, the contender is created while the lock
    // is held but joined only after the release. A local inside the scope would be joined while
    // the lock is still held.
    std::optional<Contender<std::function<void()>>> other;
    {
        ScopedLock hold(mutex);
        other.emplace([&] { ScopedLock inner(mutex); });
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(other->got());
    }
    EXPECT_TRUE(other->waitGot());
}

TEST(ReadWriteLock, ScopedLockTakesTheWriteSide)
{
    ReadWriteLock rw;
    std::optional<Contender<std::function<void()>>> reader;
    {
        ScopedLock writer(rw);
        reader.emplace([&] { ScopedReadLock read(rw); });
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(reader->got());
    }
    EXPECT_TRUE(reader->waitGot());
}

TEST(ReadWriteLock, ReadersShareAndExcludeWriters)
{
    ReadWriteLock rw;
    std::optional<Contender<std::function<void()>>> secondReader;
    std::optional<Contender<std::function<void()>>> writer;
    {
        ScopedReadLock read(rw);
        secondReader.emplace([&] { ScopedReadLock again(rw); });
        // The second reader takes and releases the read side while the first still holds it, which
        // proves sharing. The writer then waits only on the first reader.
        EXPECT_TRUE(secondReader->waitGot());
        writer.emplace([&] { ScopedWriteLock write(rw); });
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(writer->got());
    }
    EXPECT_TRUE(writer->waitGot());
}

} // namespace

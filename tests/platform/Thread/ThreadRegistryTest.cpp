/*
 * Checks ThreadRegistry::printTable against a table built by hand for three LoopingThreads. Two of
 * them have watchdogs on a FakeTimer. The constructor advances the clock 3000 ms and kicks io_'s
 * watchdog, so only that row shows 3000 in the Max column. Rows are expected in address order, and
 * the output is also tried at every buffer size to check truncation and termination.
 */
#include "Thread/ThreadRegistry.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "TempRoot.hpp"
#include "TestThreads.hpp"

namespace {

const std::string kHeader = "\nName             State           Max\n";

class ThreadTableTest : public ::testing::Test {
protected:
    ThreadTableTest()
    {
        // The watchdog's first kick comes 3 s after its creation.
        clock_.advance(3000);
        io_.kickWatchdog();
    }

    // The table as it must read: rows in the registry's order (by address).
    std::string expectedTable() const
    {
        // A std::set of pointers sorts by address, which is the order the rows are expected in.
        const std::set<const Thread*> order{&io_, &timer_, &link_};
        std::string table = kHeader;
        for (const Thread* thread : order) {
            if (thread == &io_) {
                // Each row is 36 characters plus a newline.
                table += "EzrIoThread      Running        3000\n";
            } else if (thread == &timer_) {
                // timer_ is never started in these tests, so its row reads Stopped.
                table += "TimerService     Stopped           0\n";
            } else {
                table += "QxPbCommThread   Running           0\n";
            }
        }
        return table;
    }

    std::string fullTable()
    {
        char buffer[4096];
        ThreadRegistry::getInstance()->printTable(buffer, sizeof buffer);
        return buffer;
    }

    TempRoot root_;
    FakeTimer clock_;
    LoopingThread io_{"EzrIoThread", new WatchdogTimer(&clock_, 5000)};
    LoopingThread timer_{"TimerService"};
    LoopingThread link_{"QxPbCommThread", new WatchdogTimer(&clock_, 5000)};
};

TEST_F(ThreadTableTest, HeaderAndOneRowOf36CharactersPerThread)
{
    ASSERT_EQ(ThreadRegistry::getInstance()->count(), 3);
    ASSERT_EQ(io_.start(), 0);
    ASSERT_EQ(link_.start(), 0);
    const std::string table = fullTable();
    EXPECT_EQ(table, expectedTable());
    // The header plus three rows of 37 bytes, the newline included.
    EXPECT_EQ(table.size(), kHeader.size() + 3 * 37);
}

// Every size from nothing to more than enough: the text is the table's prefix, the buffer
// is never written past size and stays NUL-terminated.
TEST_F(ThreadTableTest, TruncatesToTheBufferAtEverySize)
{
    ASSERT_EQ(io_.start(), 0);
    ASSERT_EQ(link_.start(), 0);
    const std::string full = expectedTable();
    // Tries every size from 0 to two past the table's length, so both truncation and a spare byte
    // are covered.
    for (size_t size = 0; size <= full.size() + 2; ++size) {
        char buffer[512];
        std::memset(buffer, '#', sizeof buffer);
        ThreadRegistry::getInstance()->printTable(buffer, size);
        SCOPED_TRACE("size " + std::to_string(size));
        for (size_t i = size; i < sizeof buffer; ++i) {
            ASSERT_EQ(buffer[i], '#') << "written past the buffer at " << i;
        }
        if (size == 0) {
            continue;
        }
        // Size n leaves room for n - 1 characters and the terminator, never more than the full
        // table.
        const size_t expectedLength = std::min(full.size(), size - 1);
        ASSERT_EQ(std::strlen(buffer), expectedLength);
        EXPECT_EQ(std::string(buffer), full.substr(0, expectedLength));
    }
}

} // namespace

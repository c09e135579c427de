/*
 * Tests the stack report. formatStackReport must match an snprintf of the same format byte for
 * byte, over chosen and random values and at every truncated buffer size. dumpStack is checked by
 * redirecting standard output into a memfd while a thread that loops, or one that churns the
 * allocator, is dumped. Each dumped thread is started before dumping and stopped at the end.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <regex>
#include <string>

#include "Sanitizers.hpp"
#include "TempRoot.hpp"
#include "TestThreads.hpp"
#include "Thread/StackReport.hpp"

namespace {

std::string printfReport(const char* name, long used, long size)
{
    char expected[256];
    std::snprintf(expected, sizeof expected, "%s\nStack usage: %ld/%ld (%2.1f%%)\nBacktrace:\n", name, used,
                  size, static_cast<float>(used) / static_cast<float>(size) * 100.0f);
    return expected;
}

std::string report(const char* name, long used, long size)
{
    char text[256];
    // The returned length must equal the text actually written.
    const size_t length = formatStackReport(text, sizeof text, name, used, size);
    EXPECT_EQ(length, std::strlen(text));
    return text;
}

struct ReportCase {
    const char* name;
    long used;
    long size;
};

class StackReportFormat : public ::testing::TestWithParam<ReportCase> {};

TEST_P(StackReportFormat, ReadsAsPrintfWouldWriteIt)
{
    const ReportCase& c = GetParam();
    EXPECT_EQ(report(c.name, c.used, c.size), printfReport(c.name, c.used, c.size));
}

// Cases cover an empty name, used equal to size, 200 %, a negative value, LONG_MIN against
// LONG_MAX, a 15-character name, and 12.25 % and 12.75 % to check how the one decimal place is
// rounded.
INSTANTIATE_TEST_SUITE_P(
    Cases, StackReportFormat,
    ::testing::Values(ReportCase{"EzrIoThread", 12345, 16777216}, ReportCase{"", 0, 16777216},
                      ReportCase{"Full", 16777216, 16777216}, ReportCase{"Overflowed", 33554432, 16777216},
                      ReportCase{"NearlyFive", 838860, 16777216}, ReportCase{"Tie", 49, 400}, // 12.25 %
                      ReportCase{"TieOdd", 51, 400},                                          // 12.75 %
                      ReportCase{"Negative", -4096, 16777216}, ReportCase{"LongMin", LONG_MIN, LONG_MAX},
                      ReportCase{"ABCDEFGHIJKLMNO", 1, 3}));

TEST(StackReport, MatchesPrintfOverManyValues)
{
    // A fixed seed makes any failing pair repeat on every run.
    std::mt19937_64 random(42);
    std::uniform_int_distribution<long> sizes(1, 64L * 1024 * 1024);
    for (int i = 0; i < 20000; ++i) {
        const long size = sizes(random);
        // Used spans from size / 8 below zero to size / 8 above size: for size 800, from -100 to
        // 900.
        const long used = std::uniform_int_distribution<long>(-size / 8, size + size / 8)(random);
        ASSERT_EQ(report("T", used, size), printfReport("T", used, size)) << used << "/" << size;
    }
}

TEST(StackReport, UnknownStackShowsZeroPercent)
{
    // A size of 0 must print 0.0 % rather than divide by zero.
    EXPECT_EQ(report("main", 0, 0), "main\nStack usage: 0/0 (0.0%)\nBacktrace:\n");
}

TEST(StackReport, TruncatesAndTerminatesInsideTheBuffer)
{
    const std::string full = printfReport("EzrIoThread", 12345, 16777216);
    for (size_t size = 0; size <= full.size() + 1; ++size) {
        char text[128];
        std::memset(text, '#', sizeof text);
        const size_t length = formatStackReport(text, size, "EzrIoThread", 12345, 16777216);
        // A buffer of n bytes holds at most n - 1 characters plus the terminator: size 10 gives 9
        // characters, size 0 writes nothing.
        const size_t expected = size == 0 ? 0 : std::min(full.size(), size - 1);
        ASSERT_EQ(length, expected) << "size " << size;
        if (size > 0) {
            ASSERT_EQ(std::string(text), full.substr(0, expected));
        }
        // Every byte from size onward must still hold the '#' filler.
        for (size_t i = size; i < sizeof text; ++i) {
            ASSERT_EQ(text[i], '#') << "size " << size << " wrote at " << i;
        }
    }
}

// Points standard output at an in-memory file for its lifetime.
class StdoutCapture {
public:
    StdoutCapture()
    {
        // Flushing first keeps earlier buffered output out of the capture; saved_ keeps the real
        // standard output for restore.
        std::fflush(stdout);
        memfd_ = memfd_create("stdout", MFD_CLOEXEC);
        saved_ = dup(STDOUT_FILENO);
        EXPECT_GE(memfd_, 0);
        EXPECT_GE(saved_, 0);
        EXPECT_EQ(dup2(memfd_, STDOUT_FILENO), STDOUT_FILENO);
    }
    ~StdoutCapture() { restore(); }

    std::string text()
    {
        // Restoring first ends the capture; pread from offset 0 reads back everything written,
        // whatever the descriptor's current offset.
        restore();
        std::string out;
        char chunk[4096];
        ssize_t n = 0;
        off_t at = 0;
        while ((n = pread(memfd_, chunk, sizeof chunk, at)) > 0) {
            out.append(chunk, static_cast<size_t>(n));
            at += n;
        }
        return out;
    }

private:
    void restore()
    {
        // Runs at most once: clearing saved_ makes the destructor do nothing after text has run.
        if (saved_ >= 0) {
            std::fflush(stdout);
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
            saved_ = -1;
        }
    }

    int memfd_ = -1;
    int saved_ = -1;
};

size_t countOf(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    // Searching again from at + 1 counts overlapping matches: "aa" occurs twice in "aaa".
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        ++count;
    }
    return count;
}

class StackDumpTest : public ::testing::Test {
protected:
    TempRoot root_;
};

TEST_F(StackDumpTest, RunningThreadPrintsItsUsageAndBacktrace)
{
#if defined(ZR2S_TSAN)
    // The dump waits a fixed time for the thread's signal handler, which ThreadSanitizer may
    // run only later.
    GTEST_SKIP() << "ThreadSanitizer defers the dump's signal past its wait";
#endif
    LoopingThread thread("Dumped");
    ASSERT_EQ(thread.start(), 0);
    std::string out;
    {
        StdoutCapture capture;
        thread.dumpStack();
        out = capture.text();
    }
    std::smatch head;
    // The header's used, size and percentage are captured so they can be checked against the
    // thread's stack size and printfReport.
    ASSERT_TRUE(std::regex_search(
        out, head, std::regex("^Dumped\nStack usage: (\\d+)/(\\d+) \\(([0-9.]+)%\\)\nBacktrace:\n")))
        << out;
    const long used = std::stol(head[1]);
    const long size = std::stol(head[2]);
    EXPECT_EQ(size, static_cast<long>(Thread::kStackSize));
    EXPECT_GT(used, 0);
    EXPECT_LT(used, 1024 * 1024);
    EXPECT_EQ(out.substr(0, head.length()), printfReport("Dumped", used, size));

    // One " |- " line per frame, then an empty line.
    const std::string frames = out.substr(static_cast<size_t>(head.length()));
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames.substr(frames.size() - 2), "\n\n");
    // The final newline closes the empty last line, so it is not counted as a frame.
    const size_t lines = countOf(frames, "\n") - 1;
    EXPECT_GE(lines, 2u);
    EXPECT_LE(lines, 32u);
    EXPECT_EQ(countOf(frames, " |- "), lines);
    EXPECT_EQ(frames.substr(0, 4), " |- ");
    EXPECT_EQ(thread.stop(), 0);
}

TEST_F(StackDumpTest, StoppedThreadPrintsNothing)
{
    LoopingThread thread("Idle");
    StdoutCapture capture;
    thread.dumpStack();
    EXPECT_EQ(capture.text(), "");
}

// A thread caught inside the allocator: a handler that allocated or used stdio would hang
// or corrupt here.
class AllocatingThread : public Thread {
public:
    AllocatingThread() : Thread("Allocating") {}
    ~AllocatingThread() override { stop(); }

protected:
    void run() override
    {
        size_t size = 16;
        while (isRunning()) {
            void* block = std::malloc(size);
            static_cast<volatile char*>(block)[0] = 1;
            std::free(block);
            // Sizes vary on each round: 16 becomes 16 * 7 % 100003 + 16 = 128, and stay below
            // 100019.
            size = size * 7 % 100003 + 16;
        }
    }
};

TEST_F(StackDumpTest, DumpsOfAThreadInsideTheAllocatorComplete)
{
    AllocatingThread thread;
    ASSERT_EQ(thread.start(), 0);
    std::string out;
    {
        StdoutCapture capture;
        for (int i = 0; i < 10; ++i) {
            thread.dumpStack();
        }
        out = capture.text();
    }
    EXPECT_EQ(thread.stop(), 0);
    // Each of the ten dumps must produce a complete header and backtrace line.
    EXPECT_EQ(countOf(out, "Allocating\nStack usage: "), 10u);
    EXPECT_EQ(countOf(out, "Backtrace:\n"), 10u);
}

} // namespace

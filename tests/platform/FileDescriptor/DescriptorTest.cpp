/*
 * Exercises FileDescriptor and FileDescriptorReadWrite on real pipes. Closed descriptors refuse
 * every transfer, close can be repeated, and reset drops a number without closing it. writeAll and
 * readAll loop over partial and interrupted transfers, the fd_set helpers accept only 0 to
 * FD_SETSIZE - 1, and setNonBlocking makes an empty read fail. One test swaps write through
 * installSystemCalls and installs nullptr afterwards to return to the library calls.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "FileDescriptor/FileDescriptor.hpp"
#include "System/SystemCalls.hpp"

namespace {

using namespace std::chrono_literals;

struct PipeFds {
    int fds[2] = {-1, -1};
    PipeFds() { EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0); }
};

// PipeFds is a private base, so the pipe exists before reader and writer are built from its
// numbers; bases are constructed before members.
struct Pipe : private PipeFds {
    FileDescriptorReadWrite reader{fds[0]};
    FileDescriptorReadWrite writer{fds[1]};
};

std::atomic<int> writeCalls{0};

ssize_t countingWrite(int fd, const void* buffer, size_t length)
{
    ++writeCalls;
    return libcSystemCalls().write(fd, buffer, length);
}

TEST(FileDescriptor, ClosedDescriptorsRefuseEveryTransfer)
{
    FileDescriptorReadWrite closed;
    char byte = 0;
    EXPECT_FALSE(closed.isOpen());
    EXPECT_EQ(closed.read(&byte, 1), -1);
    EXPECT_EQ(closed.write(&byte, 1), -1);
    EXPECT_EQ(closed.readAll(&byte, 1), -1);
    EXPECT_EQ(closed.writeAll(&byte, 1), -1);
    // A zero-length writeAll fails here, unlike on an open descriptor, where it returns 0 without
    // a call.
    EXPECT_EQ(closed.writeAll(&byte, 0), -1);
}

TEST(FileDescriptor, CloseTwiceSucceedsAndTheSecondDoesNothing)
{
    Pipe p;
    EXPECT_EQ(p.reader.close(), 0);
    EXPECT_FALSE(p.reader.isOpen());
    EXPECT_EQ(p.reader.close(), 0);
}

TEST(FileDescriptor, ResetForgetsWithoutClosing)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        FileDescriptor owner(fds[0]);
        owner.reset();
        EXPECT_FALSE(owner.isOpen());
    }
    // owner was destroyed at the closing brace after reset; fcntl returning something other than
    // -1 shows the number is still open.
    EXPECT_NE(fcntl(fds[0], F_GETFD), -1) << "reset must not close the number";
    close(fds[0]);
    close(fds[1]);
}

TEST(FileDescriptor, WriteAllOfNothingMakesNoCall)
{
    Pipe p;
    SystemCalls counting = libcSystemCalls();
    counting.write = countingWrite;
    installSystemCalls(&counting);
    writeCalls = 0;
    // Writing zero bytes returns 0 without a write call, while one byte takes exactly one call.
    EXPECT_EQ(p.writer.writeAll("", 0), 0);
    EXPECT_EQ(writeCalls, 0);
    EXPECT_EQ(p.writer.writeAll("x", 1), 1);
    EXPECT_EQ(writeCalls, 1);
    installSystemCalls(nullptr);
}

TEST(FileDescriptor, WriteAllAndReadAllMoveEveryByte)
{
    Pipe p;
    std::string big(200000, 'x'); // more than a pipe buffer: needs several calls
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>('a' + i % 26);
    }
    std::string got(big.size(), '\0');
    // The reader runs on its own thread because the writer blocks once the pipe fills and needs
    // the reader to drain it.
    std::thread reader(
        [&] { EXPECT_EQ(p.reader.readAll(got.data(), got.size()), static_cast<int>(got.size())); });
    EXPECT_EQ(p.writer.writeAll(big.data(), big.size()), static_cast<int>(big.size()));
    reader.join();
    EXPECT_EQ(got, big);
}

TEST(FileDescriptor, ReadAllEndsWhenThePeerCloses)
{
    Pipe p;
    ASSERT_EQ(p.writer.writeAll("abcd", 4), 4);
    p.writer.close();
    char buffer[16];
    // End of input ends readAll with the 4 bytes read so far rather than an error.
    EXPECT_EQ(p.reader.readAll(buffer, sizeof buffer), 4);
}

void ignoreSignal(int)
{
}

// A signal that interrupts the read (no SA_RESTART) must not end readAll early.
TEST(FileDescriptor, ReadAllRetriesAfterAnInterruption)
{
    struct sigaction action {};
    action.sa_handler = ignoreSignal;
    sigemptyset(&action.sa_mask);
    // Without SA_RESTART, the blocked read returns with EINTR instead of resuming on its own.
    action.sa_flags = 0;
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    Pipe p;
    std::atomic<int> result{-2};
    char buffer[6] = {};
    std::thread reader([&] { result = p.reader.readAll(buffer, sizeof buffer); });
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(p.writer.writeAll("abc", 3), 3);
    std::this_thread::sleep_for(50ms);
    // The signal should land while readAll holds 3 bytes and waits for the other 3; the sleeps
    // only make that order likely.
    pthread_kill(reader.native_handle(), SIGUSR1);
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(p.writer.writeAll("def", 3), 3);
    reader.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(result, 6);
    EXPECT_EQ(std::string(buffer, 6), "abcdef");
}

TEST(FileDescriptor, SetsStayInsideTheFdSet)
{
    fd_set set;
    FD_ZERO(&set);
    fd_set untouched;
    FD_ZERO(&untouched);

    // FD_SETSIZE, a number far above it and -1 are all refused and leave set unchanged, as the
    // memcmp after the loop checks.
    for (const int fd : {FD_SETSIZE, FD_SETSIZE + 5000, -1}) {
        FileDescriptor outside(fd);
        EXPECT_EQ(outside.addToSet(set), -1) << fd;
        EXPECT_EQ(outside.removeFromSet(set), -1) << fd;
        EXPECT_FALSE(outside.isInSet(set)) << fd;
        // reset keeps the destructor from closing numbers this test never opened.
        outside.reset();
    }
    EXPECT_EQ(std::memcmp(&set, &untouched, sizeof set), 0);

    // FD_SETSIZE - 1 is the highest number the helpers accept.
    FileDescriptor inside(FD_SETSIZE - 1);
    EXPECT_EQ(inside.addToSet(set), 0);
    EXPECT_TRUE(inside.isInSet(set));
    EXPECT_EQ(inside.removeFromSet(set), 0);
    EXPECT_FALSE(inside.isInSet(set));
    inside.reset();
}

TEST(FileDescriptor, SetNonBlockingMakesAnEmptyReadFail)
{
    Pipe p;
    ASSERT_EQ(p.reader.setNonBlocking(), 0);
    char byte;
    EXPECT_EQ(p.reader.read(&byte, 1), -1);
    // EAGAIN is what an empty non-blocking pipe reports.
    EXPECT_EQ(errno, EAGAIN);
    FileDescriptor closed;
    EXPECT_EQ(closed.setNonBlocking(), -1);
}

} // namespace

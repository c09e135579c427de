#include <gtest/gtest.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "FileDescriptor/ByteArray.hpp"
#include "FileDescriptor/Epoll.hpp"
#include "FileDescriptor/SignalFd.hpp"

namespace {

using namespace std::chrono_literals;

TEST(EventFd, WritesAccumulateAndAReadResetsTheCounter)
{
    EventFd event;
    ASSERT_EQ(event.open(), 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(event.write(1), 8);
    }
    uint64_t value = 0;
    ASSERT_EQ(event.read(value), 8);
    EXPECT_EQ(value, 3u);

    std::atomic<bool> readAgain{false};
    std::thread reader([&] {
        uint64_t next = 0;
        EXPECT_EQ(event.read(next), 8);
        EXPECT_EQ(next, 7u);
        readAgain = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(readAgain) << "a read of a zero counter must block";
    ASSERT_EQ(event.write(7), 8);
    reader.join();
    EXPECT_TRUE(readAgain);
}

TEST(SignalFd, QueuedRealTimeSignalReadsAsOneRecord)
{
    const int signal = SIGRTMIN + 7;
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, signal);
    sigset_t previous;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);

    SignalFd fd;
    fd.addSignal(signal);
    ASSERT_EQ(fd.open(), 0);
    sigval value{};
    value.sival_int = 1234;
    ASSERT_EQ(sigqueue(getpid(), signal, value), 0);

    signalfd_siginfo record{};
    ASSERT_EQ(fd.read(&record), 128);
    EXPECT_EQ(static_cast<int>(record.ssi_signo), signal);
    EXPECT_EQ(record.ssi_int, 1234);
    fd.close();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

TEST(Epoll, ReportsRegisteredDescriptorsAndForgetsRemovedOnes)
{
    Epoll epoll;
    EventFd a;
    EventFd b;
    ASSERT_EQ(a.open(), 0);
    ASSERT_EQ(b.open(), 0);
    ASSERT_TRUE(epoll.add(a, EPOLLIN));
    ASSERT_TRUE(epoll.add(b, EPOLLIN));
    EXPECT_FALSE(epoll.add(a, EPOLLIN)) << "a second add of one descriptor fails";

    Epoll::Result none = epoll.wait(0);
    EXPECT_TRUE(none.atEnd());
    EXPECT_EQ(none.descriptor(), nullptr);
    EXPECT_EQ(none.events(), 0u);

    b.write(1);
    Epoll::Result result = epoll.wait(100);
    ASSERT_EQ(result.count(), 1);
    EXPECT_EQ(result.descriptor(), &b);
    EXPECT_TRUE((result.events() & EPOLLIN) != 0);
    result.next();
    EXPECT_TRUE(result.atEnd());
    EXPECT_EQ(result.descriptor(), nullptr);

    ASSERT_TRUE(epoll.remove(b));
    EXPECT_FALSE(epoll.remove(b));
    EXPECT_EQ(epoll.wait(0).count(), 0);
}

class RecordingBoundsHandler : public ByteArray::BoundsHandler {
public:
    void onOutOfBounds(const ByteArray& array, uint32_t index) override
    {
        lastArray = &array;
        lastIndex = index;
        ++calls;
    }
    const ByteArray* lastArray = nullptr;
    uint32_t lastIndex = 0;
    int calls = 0;
};

TEST(ByteArray, OutOfRangeAccessIsReportedAndLandsOnScratch)
{
    ByteArray array(4);
    EXPECT_EQ(array.get(3), 0);
    array.at(3) = 0xAB;
    EXPECT_EQ(array.get(3), 0xAB);

    RecordingBoundsHandler handler;
    ByteArray::setBoundsHandler(&handler);
    array.at(4) = 0x55;
    EXPECT_EQ(handler.calls, 1);
    EXPECT_EQ(handler.lastIndex, 4u);
    EXPECT_EQ(handler.lastArray, &array);
    EXPECT_EQ(array.at(100), 0) << "the scratch byte is cleared for every bad access";
    EXPECT_EQ(array.get(4), 0);
    EXPECT_EQ(handler.calls, 3);
    ByteArray::setBoundsHandler(nullptr);

    ByteArray copy(array);
    EXPECT_EQ(copy.get(3), 0xAB);
    copy.at(3) = 1;
    EXPECT_EQ(array.get(3), 0xAB) << "copies are deep";
}

} // namespace

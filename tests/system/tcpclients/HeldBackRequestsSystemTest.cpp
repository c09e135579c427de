// A client's requests wait, unread or unanswered, while the answers it was given have not gone:
// also on the debug port, whose commands run in order on the debug protocol's own worker, never
// on the thread that reads the clients, on the serial port and on the USB HID gadget. A client
// gets every answer at its own pace, and one that does not read costs the daemon little.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "ClientTraffic.hpp"
#include "Loopback.hpp"
#include "Sanitizers.hpp"
#include "SimDaemon.hpp"
#include "WireBytes.hpp"

namespace {

// The card list: some 470 bytes of answer on the default frame, ended by its last item.
constexpr char kCardList[] = "{IS}";
constexpr char kCardListEnd[] = "(SL END)";
// What a debug client that sends 128 KiB of commands and does not read may cost: the commands
// themselves, waiting (some 1.2 MB; ThreadSanitizer's shadow and allocator make that some
// 7 MB). Answered at once they take some 15 MB more, with or without it.
#ifdef ZR2S_TSAN
constexpr long kSilentClientKiB = 11 * 1024;
#else
constexpr long kSilentClientKiB = 4 * 1024;
#endif

class HeldBackRequestsSystemTest : public DaemonClientsTest {};

// A client on the debug port's one place, trying again while a client just gone still holds
// it; -1 when none is answered within 20 s.
int servedDebugClient()
{
    for (const Clock::time_point start = Clock::now(); millisecondsSince(start) < 20000;) {
        const int fd = connectLoopback(kDebugPort);
        if (fd >= 0 && askOver(fd, "{PING}", "(PONG!)") == "(PONG!)") {
            return fd;
        }
        if (fd >= 0) {
            close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

// On a unit's small buffers, a debug client sends 128 KiB of card lists and never reads: the
// daemon answers as the output goes, so it grows by little (before, it answered the whole read
// at once and grew by some 15 MB until the kernel's time-out ended the connection). A debug
// client that reads 3,000 at 1 MB/s gets every one.
TEST_F(HeldBackRequestsSystemTest,
       ADebugClientThatDoesNotReadCostsLittleAndAReaderGetsEveryAnswerMendsDebugAnswersWithoutABound)
{
    ASSERT_NO_FATAL_FAILURE(startDaemon(kSmallSendBuffers));
    const long before = residentKiBOf(daemon_.pid());
    const int silent = connectLoopback(kDebugPort);
    ASSERT_GE(silent, 0);
    const int small = 4096;
    setsockopt(silent, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    setSendTimeout(silent, 10);
    ASSERT_TRUE(writeBytes(silent, repeated(kCardList, 32 * 1024)));
    // Answered at once, a read's answers are made within a fraction of a second; the kernel
    // ends the connection some 3 s after its window shut.
    long peak = before;
    for (const Clock::time_point sent = Clock::now(); millisecondsSince(sent) < 2000;) {
        peak = std::max(peak, residentKiBOf(daemon_.pid()));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::printf("a debug client that does not read: RSS %ld KiB before its 128 KiB of card lists, at most "
                "%ld KiB in the 2 s after\n",
                before, peak);
    EXPECT_LT(peak - before, kSilentClientKiB);
    const linger abort{1, 0};
    setsockopt(silent, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(silent);

    const int reader = servedDebugClient();
    ASSERT_GE(reader, 0) << "the debug port's place stayed taken";
    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(writeBytes(reader, repeated(kCardList, 3000)));
    const std::string received = readAnswersPaced(reader, 3000, 1000000, kCardListEnd);
    std::printf("3000 card lists, %zu bytes read in %.1f s\n", received.size(),
                static_cast<double>(millisecondsSince(start)) / 1000);
    EXPECT_EQ(occurrences(received, kCardListEnd), 3000);
    close(reader);
}

// A control system on the serial port sends 400 listings (1.5 MB of answers) and reads them
// from 5 s later: it gets all 400, since the daemon reads its requests only as the answers go
// (before, it got 117: what the port had not taken past 1 MiB was dropped).
TEST_F(HeldBackRequestsSystemTest, ASerialBatchReadLaterGetsEveryAnswerMendsSerialAnswersDropped)
{
    ASSERT_NO_FATAL_FAILURE(startDaemon());
    const int serial = openRawTerminal(root_.hostPath("/sim/ttyLP0"));
    ASSERT_GE(serial, 0);

    // The sender waits while the daemon does not read.
    std::atomic<bool> sent{false};
    std::thread sender([&] { sent = writeAll(serial, signedRequests(kUidListing, 400)); });
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const Clock::time_point start = Clock::now();
    const std::string received = readAnswersPaced(serial, 400, 1000000000);
    sender.join();
    std::printf("400 listings on the serial port, %d answers (%zu bytes) read in %.1f s\n",
                answersIn(received), received.size(), static_cast<double>(millisecondsSince(start)) / 1000);
    EXPECT_TRUE(sent.load());
    EXPECT_EQ(answersIn(received), 400);
    EXPECT_EQ(linesLogged("Output not taken"), 0);
    close(serial);
}

// A USB host sends 400 listings, one report each, before it reads anything, then reads: it gets
// all 400, each in whole reports. The gadget's two directions go on their own (before, the
// simulated gadget passed both on one thread: once the daemon held back, that thread waited to
// hand over the host's reports and never passed on an answer again, so the host got 1).
TEST_F(HeldBackRequestsSystemTest,
       AUsbHidBatchReadLaterGetsEveryAnswerMendsGadgetDirectionsWaitingOnEachOther)
{
    ASSERT_NO_FATAL_FAILURE(startDaemon());
    const int host = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    ASSERT_GE(host, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = root_.hostPath("/sim/hidg0-host");
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(connect(host, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);

    // The sender waits while the gadget takes no report, until the reader is done.
    std::atomic<bool> readerDone{false};
    std::atomic<int> sent{0};
    std::thread sender([&] {
        const std::string requests = signedRequests(kUidListing, 400);
        for (size_t line = 0; line < requests.size() && !readerDone;) {
            const size_t end = requests.find('\n', line) + 1;
            std::string report = requests.substr(line, end - line);
            report.resize(64, '\0');
            if (send(host, report.data(), report.size(), MSG_DONTWAIT | MSG_NOSIGNAL) == 64) {
                ++sent;
                line = end;
                continue;
            }
            if (errno != EAGAIN && errno != EINTR) {
                return;
            }
            pollfd room{host, POLLOUT, 0};
            poll(&room, 1, 100);
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(1));

    // Every report whole; the text is what they hold before their padding.
    const Clock::time_point start = Clock::now();
    std::string text;
    int answers = 0;
    int reports = 0;
    int broken = 0;
    while (answers < 400) {
        pollfd ready{host, POLLIN, 0};
        if (poll(&ready, 1, 3000) <= 0) {
            break; // nothing for 3 s
        }
        char report[128];
        const ssize_t n = recv(host, report, sizeof report, 0);
        if (n <= 0) {
            break;
        }
        ++reports;
        broken += n == 64 ? 0 : 1;
        const size_t from = text.size() - std::min(text.size(), sizeof kSignedAnswerEnd - 2);
        text.append(report, strnlen(report, static_cast<size_t>(n)));
        for (size_t at = text.find(kSignedAnswerEnd, from); at != std::string::npos;
             at = text.find(kSignedAnswerEnd, at + 1)) {
            ++answers;
        }
    }
    readerDone = true;
    sender.join();
    std::printf("400 listings over the USB HID gadget sent before reading: %d sent, %d answers (%d reports) "
                "read in %.1f s\n",
                sent.load(), answers, reports, static_cast<double>(millisecondsSince(start)) / 1000);
    EXPECT_EQ(sent.load(), 400);
    EXPECT_EQ(answers, 400);
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(linesLogged("Output not taken"), 0);
    // In the order asked.
    size_t at = 0;
    for (int i = 0; i < answers && at != std::string::npos; ++i) {
        char signature[16];
        std::snprintf(signature, sizeof signature, "{%04x\r\n", i);
        at = text.find(signature, at);
        EXPECT_NE(at, std::string::npos) << signature;
    }
    close(host);
}

} // namespace

// The control system on the serial port: a conversation switched off and on, or to another
// protocol, while its answers wait unread, and a subscriber whose notifications pile up unread
// while answers it asked for wait among them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "ClientTraffic.hpp"
#include "Loopback.hpp"
#include "SimDaemon.hpp"
#include "SystemTestText.hpp"
#include "WireBytes.hpp"

namespace {

class SerialConversationSystemTest : public DaemonClientsTest {
protected:
    void TearDown() override
    {
        if (serial_ >= 0) {
            close(serial_);
        }
    }

    // The test's end of the simulated serial port, raw and non-blocking.
    void openSerial()
    {
        serial_ = open(root_.hostPath("/sim/ttyLP0").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(serial_, 0);
        termios raw;
        ASSERT_EQ(tcgetattr(serial_, &raw), 0);
        cfmakeraw(&raw);
        ASSERT_EQ(tcsetattr(serial_, TCSANOW, &raw), 0);
    }

    // What arrives on the port until done(received) holds, or nothing has come for quietMs, or
    // timeoutMs passed.
    template <typename Done> std::string receive(Done done, int quietMs, int timeoutMs)
    {
        std::string received;
        char chunk[65536];
        for (const Clock::time_point start = Clock::now();
             !done(received) && millisecondsSince(start) < timeoutMs;) {
            pollfd ready{serial_, POLLIN, 0};
            if (poll(&ready, 1, quietMs) <= 0) {
                break;
            }
            const ssize_t n = read(serial_, chunk, sizeof chunk);
            if (n <= 0) {
                break;
            }
            received.append(chunk, static_cast<size_t>(n));
        }
        return received;
    }

    int serial_ = -1;
};

// The opening line of the answer block of a request signed with the number.
std::string blockStart(int signature)
{
    char text[16];
    std::snprintf(text, sizeof text, "{%04x\r\n", signature);
    return text;
}

// Whether text holds the whole answer block of the signature.
bool holdsAnswer(const std::string& text, int signature)
{
    const size_t start = text.find(blockStart(signature));
    return start != std::string::npos && text.find(kSignedAnswerEnd, start) != std::string::npos;
}

struct SerialSwitch {
    const char* name;
    const char* off;
    const char* on;
};

// The serial client sends 100 listings and reads nothing for 3 s, so that its answers wait and
// its further requests are held back; a TCP client then switches the port off and on, or to
// QX2 and back. The next request on the port is answered at once. Before, the old
// conversation's unsent output kept the port held back for good: a new request was never
// answered.
TEST_F(SerialConversationSystemTest, ASwitchWhileHeldBackStartsAFreshConversationMendsADeadSerialPort)
{
    ASSERT_NO_FATAL_FAILURE(startDaemon());
    ASSERT_NO_FATAL_FAILURE(openSerial());
    const SerialSwitch switches[] = {
        {"Enabled", "SET /MANAGEMENT/SERIAL.Enabled=false", "SET /MANAGEMENT/SERIAL.Enabled=true"},
        {"Protocol", "SET /MANAGEMENT/SERIAL.Protocol=QX2", "SET /MANAGEMENT/SERIAL.Protocol=QX3"},
    };
    int signature = 0x0a00;
    for (const SerialSwitch& change : switches) {
        SCOPED_TRACE(change.name);
        ASSERT_TRUE(writeAll(serial_, signedRequests(kUidListing, 100), 5000));
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const std::string off = askQx3(change.off);
        const std::string on = askQx3(change.on);
        EXPECT_EQ(off.rfind("pw /MANAGEMENT/SERIAL.", 0), 0u) << off;
        EXPECT_EQ(on.rfind("pw /MANAGEMENT/SERIAL.", 0), 0u) << on;
        // What the line already held of the old conversation.
        const std::string stale = receive([](const std::string&) { return false; }, 300, 10000);

        ++signature;
        const Clock::time_point asked = Clock::now();
        char request[64];
        std::snprintf(request, sizeof request, "%04x#%s\n", signature, kUidListing);
        ASSERT_TRUE(writeAll(serial_, request, 5000));
        const std::string received =
            receive([&](const std::string& text) { return holdsAnswer(text, signature); }, 10000, 10000);
        std::printf("%s switched while held back: %zu bytes of the old conversation, then the new "
                    "request answered: %s after %lld ms\n",
                    change.name, stale.size(), holdsAnswer(received, signature) ? "yes" : "no",
                    millisecondsSince(asked));
        EXPECT_TRUE(holdsAnswer(received, signature)) << received.size() << " bytes came";
        EXPECT_LT(stale.size() + received.size(), 2u * 65536) << "the old conversation went on";
    }
}

// A serial client opens the crosspoint while another client changes it without pause, then
// sends 100 signed listings and reads nothing until its notifications have overflowed twice: it
// then gets all 100 answers, each whole. Before, some 5 came: each overflow dropped the answers
// waiting between the notifications with them. The other client locks and unlocks the outputs,
// which the crosspoint reports as switches are reported, some 20 times as fast as it switches.
TEST_F(SerialConversationSystemTest, ASubscriberWhoseNotificationsOverflowGetsEveryAnswerMendsAnswersDropped)
{
    ASSERT_NO_FATAL_FAILURE(startDaemon());
    // Every change waits the switch delay otherwise, a lock too.
    ASSERT_EQ(askQx3("SET /MEDIA/XP/DEBUGSETTINGS.XpSwitchDelayMs=0"),
              "pw /MEDIA/XP/DEBUGSETTINGS.XpSwitchDelayMs=0\r\n");
    ASSERT_NO_FATAL_FAILURE(openSerial());
    ASSERT_TRUE(writeAll(serial_, "OPEN /MEDIA/XP/VIDEO\n", 5000));
    const std::string opened =
        receive([](const std::string& text) { return text.find("\r\n") != std::string::npos; }, 5000, 5000);
    ASSERT_EQ(opened.rfind("o", 0), 0u) << opened;

    // Some 75 bytes of notification each: 2.6 MB, past the 1 MiB limit twice.
    constexpr int kChanges = 36000;
    constexpr int kBatch = 32;
    std::atomic<int> changes{0};
    std::thread changer([&] {
        const int fd = connectLoopback(kQx3Port);
        setReceiveTimeout(fd, 10);
        std::string calls;
        for (int i = 0; i < kBatch; ++i) {
            calls += i % 2 == 0 ? "CALL /MEDIA/XP/VIDEO:lockDestination(O1;O2;O3;O4;O5;O6;O7;O8;)\n"
                                : "CALL /MEDIA/XP/VIDEO:unlockDestination(O1;O2;O3;O4;O5;O6;O7;O8;)\n";
        }
        char chunk[4096];
        const Clock::time_point start = Clock::now();
        while (fd >= 0 && changes.load() < kChanges && millisecondsSince(start) < 30000 &&
               writeBytes(fd, calls)) {
            // One answer line each.
            int answered = 0;
            while (answered < kBatch) {
                const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0) {
                    break;
                }
                answered += occurrences(std::string(chunk, static_cast<size_t>(n)), "\n");
            }
            if (answered < kBatch) {
                break;
            }
            changes += kBatch;
        }
        if (fd >= 0) {
            close(fd);
        }
    });

    const Clock::time_point start = Clock::now();
    const bool sent = writeAll(serial_, signedRequests(kUidListing, 100), 5000);
    changer.join();
    const long long unread = millisecondsSince(start);
    const std::string received =
        receive([](const std::string& text) { return answersIn(text) >= 100; }, 10000, 30000);
    int drops = 0;
    eventuallyLogged([&] { return (drops = linesLogged("Output not taken")) > 0; });

    // Every answer is the same listing: one cut, or with something inside, differs.
    int whole = 0;
    std::string listing;
    size_t at = 0;
    for (int i = 0; i < 100; ++i) {
        const size_t open = received.find(blockStart(i), at);
        const size_t end = open == std::string::npos ? open : received.find(kSignedAnswerEnd, open);
        if (end == std::string::npos) {
            continue;
        }
        const size_t first = open + blockStart(i).size();
        const std::string text = received.substr(first, end - first);
        if (listing.empty()) {
            listing = text;
        }
        whole += text == listing ? 1 : 0;
        at = end;
    }
    std::printf("a subscriber unread for %lld ms during %d changes, %d drops logged: %d of 100 answers "
                "whole, %d answer ends in %zu bytes\n",
                unread, changes.load(), drops, whole, answersIn(received), received.size());
    EXPECT_TRUE(sent);
    EXPECT_GT(drops, 0) << "the notifications did not overflow";
    EXPECT_EQ(whole, 100);
    EXPECT_EQ(answersIn(received), 100);
}

} // namespace

// The control system on the serial port: a conversation switched off and on, or to another
// protocol, while its answers wait unread, and a subscriber whose notifications pile up unread
// while answers it asked for wait among them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "ClientTraffic.hpp"
#include "SimDaemon.hpp"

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

} // namespace

// What one connection's traffic may cost the others: a connection that pipelines requests or
// never reads its answers must not hold up a second connection's answers. Elapsed times are
// checked only against generous bounds; the figures themselves are the wire bench's.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Eventually.hpp"
#include "Qx3SystemTest.hpp"
#include "Sanitizers.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Far above a GET's round trip on loopback (about a millisecond under load), far below what
// waiting behind another connection's whole traffic takes. ThreadSanitizer slows every step
// several times over, and a loaded machine with it more.
#ifdef ZR2S_TSAN
constexpr auto kGenerousRoundTrip = std::chrono::milliseconds(5000);
#else
constexpr auto kGenerousRoundTrip = std::chrono::milliseconds(1000);
#endif

std::string repeated(const std::string& request, int count)
{
    std::string all;
    all.reserve(request.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        all += request;
    }
    return all;
}

// The slowest of `count` GET round trips of a fresh connection; each must come whole.
std::chrono::milliseconds slowestRoundTrip(int count)
{
    Qx3Connection second;
    EXPECT_TRUE(second.connected());
    auto slowest = std::chrono::milliseconds(0);
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        EXPECT_TRUE(writeBytes(second.fd(), "GET /A.B\n"));
        EXPECT_EQ(readFor(second.fd(), 11, 10000), "pw /A.B=1\r\n") << "round trip " << i;
        slowest =
            std::max(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start));
    }
    return slowest;
}

std::vector<RecordingLog::Line> linesContaining(Qx3Server& server, const std::string& part)
{
    std::vector<RecordingLog::Line> found;
    for (const RecordingLog::Line& line : server.log().lines()) {
        if (line.text.find(part) != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

} // namespace

// A connection that asks for big listings and never reads fills its socket and then its
// backlog, and its further requests wait; the coordinator writes on for everyone else, and the
// connection ends once its window has stayed shut for the stream's user time-out.
TEST_F(Qx3SystemTest, AConnectionThatNeverReadsHoldsUpNoOneAndIsDropped)
{
    const int stuck = connectTo();
    ASSERT_GE(stuck, 0);
    const int small = 4096; // its receive window stays small
    setsockopt(stuck, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    const std::string listings = repeated("GET /BIG.*\n", 400); // some 30 MB of answers
    std::thread sender([&] { writeBytes(stuck, listings); });

    EXPECT_LT(slowestRoundTrip(200), kGenerousRoundTrip);
    // Some 2-6 s as a rule; a sanitized build on one busy core has needed more than 20.
    EXPECT_TRUE(eventually([&] { return server_->logged("does not read its answers"); }, 60000))
        << "a peer that takes nothing is ended";
    shutdown(stuck, SHUT_RDWR);
    sender.join();
    close(stuck);
    EXPECT_LT(slowestRoundTrip(20), kGenerousRoundTrip);
    // Said once, at warning level, with what was left unsent.
    const std::vector<RecordingLog::Line> cut = linesContaining(*server_, "does not read its answers");
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].level, 2);
    EXPECT_NE(cut[0].text.find(" bytes unsent, disconnected"), std::string::npos) << cut[0];
}

// A peer that takes nothing while its answers stay within the backlog's limit is ended by the
// kernel (the stream's user time-out): that is said too, once, with the bytes left unsent.
TEST_F(Qx3SystemTest, AConnectionEndedForAnswersItNeverTookIsLogged)
{
    const int stuck = connectTo();
    ASSERT_GE(stuck, 0);
    const int small = 4096;
    setsockopt(stuck, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    // Some 450 KB: more than the sockets hold, less than the backlog's limit.
    ASSERT_TRUE(writeBytes(stuck, repeated("GET /BIG.*\n", 6)));
    EXPECT_TRUE(eventually([&] { return server_->logged("does not read its answers"); }, 60000))
        << "the kernel ends a connection whose peer acknowledges nothing";
    close(stuck);
    EXPECT_TRUE(eventually([&] { return server_->countLines("Connection close") == 1; }));
    const std::vector<RecordingLog::Line> cut = linesContaining(*server_, "does not read its answers");
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].level, 2);
    const size_t bytes = cut[0].text.find(" bytes unsent");
    ASSERT_NE(bytes, std::string::npos) << cut[0];
    const size_t number = cut[0].text.rfind(' ', bytes - 1) + 1;
    EXPECT_GT(std::stoul(cut[0].text.substr(number, bytes - number)), 100000u) << cut[0];
}

// Peers that send many requests and leave without reading: every answer still queued for them
// fails, which is said once per connection, with the count of answers lost when it ends.
TEST_F(Qx3SystemTest, AnswersLostToPeersThatLeftAreLoggedOncePerConnection)
{
    constexpr int kClients = 10;
    for (int i = 0; i < kClients; ++i) {
        const int fd = connectTo();
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(writeBytes(fd, repeated("GET /A.B\n", 2000)));
        // Unread answers make the close a reset: the answers behind it cannot be sent.
        close(fd);
    }
    EXPECT_TRUE(eventually([&] { return server_->countLines("Connection close") == kClients; }, 60000));
    const int failures = server_->countLines("Sending response failed");
    EXPECT_GE(failures, 1) << "no answer was lost: nothing was checked";
    EXPECT_LE(failures, kClients);
    EXPECT_EQ(server_->countLines("answers could not be sent to "), failures);
    for (const RecordingLog::Line& line : linesContaining(*server_, "answers could not be sent to ")) {
        EXPECT_GT(line.code, 0u) << line;
    }
}

// A connection that sends requests without waiting gets every answer, in order, and a second
// connection's GETs are not queued behind all it sent.
TEST_F(Qx3SystemTest, APipeliningConnectionDelaysOthersByLittle)
{
    constexpr int kRequests = 50000;
    const int pipelining = connectTo();
    ASSERT_GE(pipelining, 0);
    const std::string requests = repeated("GET /A.B\n", kRequests);
    std::thread sender([&] { writeBytes(pipelining, requests); });
    std::string answers;
    std::thread reader([&] {
        char buffer[65536];
        while (answers.size() < requests.size() / 9 * 11) {
            const ssize_t n = recv(pipelining, buffer, sizeof(buffer), 0);
            if (n <= 0) {
                break;
            }
            answers.append(buffer, static_cast<size_t>(n));
        }
    });

    EXPECT_LT(slowestRoundTrip(200), kGenerousRoundTrip);
    sender.join();
    reader.join();
    close(pipelining);
    EXPECT_EQ(answers, repeated("pw /A.B=1\r\n", kRequests));
}

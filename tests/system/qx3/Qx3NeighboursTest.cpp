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

} // namespace

// A connection that asks for big listings and never reads fills its socket and then its
// backlog; the coordinator writes on for everyone else, and drops the connection once its
// backlog passes the limit.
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
        << "a backlog past its limit ends the connection";
    shutdown(stuck, SHUT_RDWR);
    sender.join();
    close(stuck);
    EXPECT_LT(slowestRoundTrip(20), kGenerousRoundTrip);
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

// Clients that ask for large answers and take them at their own pace: scripts that send a batch,
// shut their sending side and read to the end of stream, and open clients on a slow link. Every
// answer owed is counted: a client whose connection ends before its last answer is cut off and
// has lost the rest.

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "Qx3Connection.hpp"
#include "Qx3LineClient.hpp"
#include "StormPatterns.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kClients = 4;
// About 3.7 KiB of answer for 30 bytes of request.
constexpr const char* kLargeRequest = "GETALL /MANAGEMENT/UID";
constexpr auto kStall = 30s;

// How a client reads: from delay after its round began, at most bytes every period.
struct Pace {
    std::chrono::milliseconds delay;
    size_t bytes;
    std::chrono::milliseconds period;
};

// The batch of count large requests, each with a signature of its own, so that each answer is one
// block.
std::string signedBatch(unsigned count)
{
    std::string batch;
    for (unsigned n = 0; n < count; ++n) {
        char signature[8];
        std::snprintf(signature, sizeof signature, "%04X#", n & 0xFFFF);
        batch.append(signature).append(kLargeRequest).append("\n");
    }
    return batch;
}

bool wouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

// Counts the answer blocks in the bytes read, into the load: a block ends at the line "}" (a '}'
// in a value comes escaped), and one that holds an error line counts as refused.
class AnswerBlocks {
public:
    explicit AnswerBlocks(StormLoad& load) : load_(load) {}

    uint64_t count() const { return count_; }

    void take(const char* bytes, size_t size)
    {
        unread_.append(bytes, size);
        size_t start = 0;
        for (size_t end; (end = unread_.find("\r\n", start)) != std::string::npos; start = end + 2) {
            const std::string_view line(unread_.data() + start, end - start);
            if (line == "}") {
                closeBlock();
            } else if (line.size() > 2 && line[1] == 'E' && line[2] == ' ' && error_.empty()) {
                error_ = line;
            }
        }
        unread_.erase(0, start);
    }

private:
    void closeBlock()
    {
        ++count_;
        if (error_.empty()) {
            load_.answered();
        } else {
            load_.refused(std::string(kLargeRequest) + " answered " + error_);
            error_.clear();
        }
    }

    StormLoad& load_;
    std::string unread_; // bytes behind the last whole line
    std::string error_;  // the first error line of the open block
    uint64_t count_ = 0;
};

enum class RoundEnd { allAnswered, streamEnded, reset, stalled, stormEnded };

// Sends what the socket takes of the rest of the batch, and shuts the sending side after its end
// when asked; false when the connection has gone.
bool sendSome(int fd, const std::string& batch, size_t& sent, bool halfClose)
{
    if (sent == batch.size()) {
        return true;
    }
    const ssize_t n = send(fd, batch.data() + sent, batch.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0) {
        return wouldBlock();
    }
    sent += static_cast<size_t>(n);
    return sent < batch.size() || !halfClose || shutdown(fd, SHUT_WR) == 0;
}

// Waits until the given time, or until the socket takes more of the batch while some is left to
// send; false on a failed poll.
bool waitUntil(int fd, bool sending, Clock::time_point until)
{
    if (!sending) {
        // Not polled: a socket in error would end every poll at once.
        std::this_thread::sleep_until(until);
        return true;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    pollfd ready{fd, POLLOUT, 0};
    return ms.count() <= 0 || poll(&ready, 1, static_cast<int>(ms.count())) >= 0 || errno == EINTR;
}

// Sends the batch as the socket takes it (a client whose answers wait may find the daemon not
// reading it, so it never blocks in a send) and reads answers at the pace until owed came (and,
// half-closed, the end of stream), the connection ends, nothing moves for 30 s, or the storm ends.
RoundEnd exchange(StormLoad& load, int fd, const std::string& batch, bool halfClose, const Pace& pace,
                  AnswerBlocks& blocks, uint64_t owed)
{
    std::vector<char> buffer(pace.bytes);
    size_t sent = 0;
    auto lastMove = Clock::now();
    // Each read's time counts from the one before, not from now, so the rate holds.
    auto nextRead = lastMove + pace.delay;
    while (load.running()) {
        if (!sendSome(fd, batch, sent, halfClose)) {
            return RoundEnd::reset;
        }
        if (Clock::now() < nextRead) {
            // At most 100 ms, so that the storm's end is seen.
            if (!waitUntil(fd, sent < batch.size(), std::min(nextRead, Clock::now() + 100ms))) {
                return RoundEnd::reset;
            }
            continue;
        }
        nextRead += pace.period;
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n > 0) {
            blocks.take(buffer.data(), static_cast<size_t>(n));
            lastMove = Clock::now();
            if (!halfClose && blocks.count() >= owed) {
                return RoundEnd::allAnswered;
            }
        } else if (n == 0) {
            return blocks.count() >= owed ? RoundEnd::allAnswered : RoundEnd::streamEnded;
        } else if (!wouldBlock()) {
            return RoundEnd::reset;
        } else if (Clock::now() - lastMove > kStall) {
            return RoundEnd::stalled;
        }
    }
    return RoundEnd::stormEnded;
}

// Counts what a round that ended short of its answers cost.
void countShortRound(StormLoad& load, RoundEnd end, const char* client, uint64_t received, uint64_t owed)
{
    const std::string after =
        " after " + std::to_string(received) + " of " + std::to_string(owed) + " answers";
    if (received < owed) {
        load.lost(owed - received);
    }
    if (end == RoundEnd::streamEnded) {
        load.cutOff(std::string(client) + ": the stream ended" + after);
    } else if (end == RoundEnd::reset) {
        load.cutOff(std::string(client) + ": the connection was reset" + after);
    } else if (received < owed) {
        load.refused(std::string(client) + ": nothing came for 30 s" + after);
    } else {
        load.refused(std::string(client) + ": the connection did not end 30 s after its last answer");
    }
}

// A QX3 client that sends the batch of owed requests and reads their answers at the pace, round
// after round: half-closing, on a new connection each round; open, on one connection while it
// lasts.
void spawnBatchClient(StormLoad& load, std::shared_ptr<const std::string> batch, uint64_t owed,
                      bool halfClose, Pace pace)
{
    load.spawn([&load, batch, owed, halfClose, pace] {
        const char* const client = halfClose ? "a half-closing client" : "a slow reader";
        std::unique_ptr<Qx3LineClient> connection;
        while (load.running()) {
            if (!connection) {
                connection = std::make_unique<Qx3LineClient>(Qx3Connection::port);
                if (!connection->connected()) {
                    load.refused("a QX3 connection was refused");
                    connection.reset();
                    std::this_thread::sleep_for(100ms);
                    continue;
                }
            }
            AnswerBlocks blocks(load);
            const RoundEnd end = exchange(load, connection->fd(), *batch, halfClose, pace, blocks, owed);
            if (end != RoundEnd::allAnswered && end != RoundEnd::stormEnded) {
                countShortRound(load, end, client, blocks.count(), owed);
            }
            if (halfClose || end != RoundEnd::allAnswered) {
                connection.reset();
            }
        }
    });
}

void spawnBatchClients(StormLoad& load, unsigned requests, bool halfClose, Pace pace)
{
    const auto batch = std::make_shared<const std::string>(signedBatch(requests));
    for (int client = 0; client < kClients; ++client) {
        spawnBatchClient(load, batch, requests, halfClose, pace);
    }
}

} // namespace

std::string startHalfClosingScripts(StormLoad& load)
{
    // As a script that sends a file (nc -N) and turns to reading a moment later: 1,300 requests
    // (4.8 MB of answers, more than the socket buffers of a loopback connection hold, so answers
    // wait in the daemon), the sending side shut, then every answer up to the end of stream,
    // read from 2 s on at 1 MiB/s, so that answers are still waiting when the last one is made.
    spawnBatchClients(load, 1300, true, Pace{2000ms, 4096, 4ms});
    return "";
}

std::string startSlowReaders(StormLoad& load)
{
    // A control system reading a full chassis's state over a link of about 8 Mbit/s: 2,000
    // requests (7.4 MB of answers) at a time, read 4 KiB every 4 ms.
    spawnBatchClients(load, 2000, false, Pace{0ms, 4096, 4ms});
    return "";
}

#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "SimDaemon.hpp"
#include "TempRoot.hpp"
#include "TestMain.hpp"

// What the tests of the daemon's control clients share: requests signed so that every answer
// is told apart, readers at a pace of their own, the daemon's memory and its log.

// The daemon's fixed ports and the send buffers the tests set concern no other program.
[[maybe_unused]] inline const bool ownNetwork = TestMain::useNetworkNamespace();

using Clock = std::chrono::steady_clock;

constexpr uint16_t kQx3Port = 6107;
constexpr uint16_t kDebugPort = 6666;
// Some 3.7 KB of answer each, on every frame.
constexpr char kUidListing[] = "GETALL /MANAGEMENT/UID";
// The send buffers of a unit with little memory: the kernel holds at most 64 KiB a connection.
constexpr char kSmallSendBuffers[] = "4096 16384 65536";
// A signed answer ends with a line of its own.
constexpr char kSignedAnswerEnd[] = "\n}\r\n";
// A QX3 request that costs the daemon little, and its answer.
constexpr char kPortQuery[] = "GET /MANAGEMENT/NETWORK/PROTOCOL.Qx3Port\n";
constexpr char kPortAnswer[] = "pr /MANAGEMENT/NETWORK/PROTOCOL.Qx3Port=6107\r\n";

// count requests, each signed with its number.
std::string signedRequests(const char* request, int count);
// command, count times over.
std::string repeated(const std::string& command, int count);
// How often mark occurs in text.
int occurrences(const std::string& text, const std::string& mark);
// How many signed answers text holds.
int answersIn(const std::string& received);

// The test's end of a terminal (the simulated serial port), raw and non-blocking; -1 on failure.
int openRawTerminal(const std::string& path);
void setReceiveTimeout(int fd, int seconds);
void setSendTimeout(int fd, int seconds);
// Writes all of bytes with write(2), so also to a terminal, waiting for room on a
// non-blocking descriptor; false when a write fails or timeoutMs pass first.
bool writeAll(int fd, const std::string& bytes, int timeoutMs = 60000);

// Reads until the end of the stream, at most chunk bytes every pause: what arrived, and
// whether the stream ended cleanly (not by a reset or a time-out).
struct Received {
    std::string bytes;
    bool cleanEnd = false;
};
Received readToTheEnd(int fd, size_t chunk, std::chrono::microseconds pause);
// Reads with read(2) at about bytesPerSecond until count answers, each ending with answerEnd,
// have come; what arrived, less when the stream ends or nothing comes for 30 s.
std::string readAnswersPaced(int fd, int count, size_t bytesPerSecond,
                             const std::string& answerEnd = kSignedAnswerEnd);

// The send buffers (tcp_wmem) of connections made from now on in this namespace.
bool setSendBuffers(const char* sizes);
// What the process holds in memory (VmRSS), or -1.
long residentKiBOf(pid_t pid);
// How many descriptors the process has open, or -1.
int descriptorsOf(pid_t pid);
long long millisecondsSince(Clock::time_point start);

// The daemon on the default frame, in the process's own network namespace (the test skips
// without one).
class DaemonClientsTest : public testing::Test {
protected:
    void SetUp() override;
    // Starts the daemon and waits until its last port serves; its connections get these send
    // buffers, and it gets these variables (ZR2S_SIM_FRAME for another frame).
    void startDaemon(const char* sendBuffers = nullptr,
                     const std::vector<std::pair<std::string, std::string>>& environment = {});
    // How many lines of the daemon's log hold part.
    int linesLogged(const std::string& part) const;

    TempRoot root_; // before the daemon: it takes ZR2S_ROOT from the environment
    SimDaemon daemon_{ZR2S_CORE_SIM};
};

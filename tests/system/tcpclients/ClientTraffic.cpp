/*
 * Helpers for system tests of the daemon's control clients: they build request batches, write and
 * read sockets or terminals under time bounds or at a set pace, and read the daemon's memory, open
 * descriptors and log. signedRequests prefixes each request with a hex number, and answersIn
 * counts the answers by their closing kSignedAnswerEnd. The fixture's SetUp skips the test without
 * a network namespace of its own. startDaemon applies any send buffers before the daemon starts,
 * because tcp_wmem only affects connections made afterwards.
 */
#include "ClientTraffic.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <thread>

std::string signedRequests(const char* request, int count)
{
    std::string lines;
    char signature[8];
    for (int i = 0; i < count; ++i) {
        // The prefix is four hex digits and '#', wrapping past 65535: i = 70000 gives 70000 %
        // 0x10000 = 4464, written "1170#". Six bytes with the terminator fit in eight.
        std::snprintf(signature, sizeof signature, "%04x#", i % 0x10000);
        lines += signature;
        lines += request;
        lines += '\n';
    }
    return lines;
}

std::string repeated(const std::string& command, int count)
{
    std::string text;
    text.reserve(command.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        text += command;
    }
    return text;
}

int occurrences(const std::string& text, const std::string& mark)
{
    int found = 0;
    // The search resumes one byte past each hit, so overlapping marks all count: "aa" in "aaa"
    // gives 2.
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
        ++found;
    }
    return found;
}

int answersIn(const std::string& received)
{
    return occurrences(received, kSignedAnswerEnd);
}

void setReceiveTimeout(int fd, int seconds)
{
    const timeval timeout{seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

void setSendTimeout(int fd, int seconds)
{
    const timeval timeout{seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

bool writeAll(int fd, const std::string& bytes, int timeoutMs)
{
    const Clock::time_point start = Clock::now();
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // On a non-blocking descriptor this waits for room only as long as the bound has left:
        // 60000 ms with 59990 gone polls 10 ms. A poll that times out loops back, and the next
        // pass returns false.
        if (n < 0 && errno == EAGAIN) {
            const long long left = timeoutMs - millisecondsSince(start);
            pollfd room{fd, POLLOUT, 0};
            if (left <= 0 || poll(&room, 1, static_cast<int>(left)) < 0) {
                return false;
            }
            continue;
        }
        // A zero-byte write counts as failure, so the loop cannot spin without progress.
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

Received readToTheEnd(int fd, size_t chunk, std::chrono::microseconds pause)
{
    Received received;
    std::string buffer(chunk, '\0');
    for (;;) {
        const ssize_t n = recv(fd, buffer.data(), chunk, 0);
        if (n <= 0) {
            // Zero is an orderly shutdown; a negative result (reset, or the receive time-out) is
            // not. Either way, what already arrived is returned.
            received.cleanEnd = n == 0;
            return received;
        }
        received.bytes.append(buffer.data(), static_cast<size_t>(n));
        // The sleep caps the rate: 4096-byte chunks with a 4 ms pause read about 1 MB/s.
        if (pause.count() > 0) {
            std::this_thread::sleep_for(pause);
        }
    }
}

std::string readAnswersPaced(int fd, int count, size_t bytesPerSecond, const std::string& answerEnd)
{
    constexpr size_t kChunk = 4096;
    constexpr int kReadTimeoutMs = 30000;
    // One chunk's share of a second: 4096 bytes at 1,000,000 B/s gives 4096 µs, and at
    // 1,000,000,000 B/s gives 4 µs.
    const auto pause = std::chrono::microseconds(1000000 * kChunk / bytesPerSecond);
    std::string received;
    std::string buffer(kChunk, '\0');
    Clock::time_point next = Clock::now();
    // Counted as they come: tens of MB searched again on every read would pace the reader.
    int answers = 0;
    size_t searched = 0;
    while (answers < count) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, kReadTimeoutMs) <= 0) {
            break;
        }
        const ssize_t n = read(fd, buffer.data(), kChunk);
        if (n <= 0) {
            break;
        }
        received.append(buffer.data(), static_cast<size_t>(n));
        for (size_t at = received.find(answerEnd, searched); at != std::string::npos;
             at = received.find(answerEnd, at + 1)) {
            ++answers;
            searched = at + answerEnd.size();
        }
        // Only the last three bytes of a four-byte mark are searched again. A mark split across
        // two reads is then found, and one already counted is not.
        searched = std::max(searched, received.size() - std::min(received.size(), answerEnd.size() - 1));
        // The deadline advances by a fixed step from the start, so the average rate holds even
        // when reads are slow; when behind, sleep_until returns at once.
        next += pause;
        std::this_thread::sleep_until(next);
    }
    return received;
}

bool setSendBuffers(const char* sizes)
{
    std::ofstream sysctl("/proc/sys/net/ipv4/tcp_wmem");
    sysctl << sizes << '\n';
    sysctl.close();
    return !sysctl.fail();
}

long residentKiBOf(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind at position 0 tests for the prefix. stol skips the spaces after "VmRSS:" and stops
        // at " kB".
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

int descriptorsOf(pid_t pid)
{
    DIR* directory = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (directory == nullptr) {
        return -1;
    }
    int count = 0;
    while (const dirent* entry = readdir(directory)) {
        // Entries starting with '.' are skipped, which drops "." and "..".
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(directory);
    return count;
}

int openRawTerminal(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios raw;
    // A failed tcgetattr closes the descriptor it opened, so a -1 result leaves nothing open.
    if (fd < 0 || tcgetattr(fd, &raw) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    // Raw mode turns off echo, line editing and newline translation, so bytes pass unchanged.
    cfmakeraw(&raw);
    if (tcsetattr(fd, TCSANOW, &raw) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

long long millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void DaemonClientsTest::SetUp()
{
    if (!TestMain::networkError().empty()) {
        GTEST_SKIP() << "no network namespace of our own: " << TestMain::networkError();
    }
}

void DaemonClientsTest::startDaemon(const char* sendBuffers,
                                    const std::vector<std::pair<std::string, std::string>>& environment)
{
    if (sendBuffers != nullptr && !setSendBuffers(sendBuffers)) {
        GTEST_SKIP() << "the namespace's send buffers cannot be set";
    }
    ASSERT_TRUE(daemon_.start(environment));
    // This line is the last port's readiness message; the daemon's output is shown on failure.
    ASSERT_TRUE(daemon_.waitFor("Ready to accept DEBUGPROTOCOL connections on port 6666!")) << daemon_.output;
}

int DaemonClientsTest::linesLogged(const std::string& part) const
{
    // Every occurrence in the whole log is counted, so a line holding part twice counts twice.
    return occurrences(readWholeFile(root_.hostPath("/var/log/messages")), part);
}

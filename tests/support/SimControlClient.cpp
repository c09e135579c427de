/*
 * A synchronous client for the simulation's Unix control socket: it connects, sends one line and
 * reads back the first answer line. It either succeeds or fails with a bounded wait, and every
 * failure becomes an "ERR ..." text instead of an exception or signal. The GPIO helpers build on
 * it: they take a time stamp from "gpio history 1" and filter the full "gpio history" for one
 * line's levels after that stamp.
 */
#include "SimControlClient.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

std::string failure(const char* what)
{
    // This reads errno, so it has to be called right after the call that failed.
    return std::string("ERR ") + what + ": " + std::strerror(errno);
}

// Closes the descriptor on every path out.
class Socket {
public:
    Socket() : fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    const int fd;
};

} // namespace

std::string simControl(const std::string& root, const std::string& line, int timeoutMs)
{
    const std::string path = root + "/sim/control";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy below includes the terminating NUL, so the path must be at least one byte shorter
    // than sun_path.
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return failure("connect");
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    Socket socket;
    if (socket.fd < 0 ||
        ::connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return failure("connect");
    }
    const std::string request = line + "\n";
    // A server that refuses the connection at once ("ERR busy") may close before the request
    // is sent: its answer is still there to read.
    std::string sendFailure;
    // MSG_NOSIGNAL makes a peer that already closed give EPIPE here instead of raising SIGPIPE in
    // the test process.
    if (::send(socket.fd, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        sendFailure = failure("send");
    }
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string answer;
    for (;;) {
        // Only the first line is returned. Any bytes after its LF are dropped with the socket.
        const size_t lineEnd = answer.find('\n');
        if (lineEnd != std::string::npos) {
            return answer.substr(0, lineEnd);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) {
            return "ERR timeout";
        }
        pollfd ready{socket.fd, POLLIN, 0};
        // Each wait is bounded by the time left, so the whole exchange never takes much longer
        // than timeoutMs.
        const int polled = ::poll(&ready, 1, static_cast<int>(left));
        if (polled < 0 && errno != EINTR) {
            return failure("poll");
        }
        // An interrupted or timed-out poll goes back to the top, where the deadline check ends the
        // loop once time runs out.
        if (polled <= 0) {
            continue;
        }
        char chunk[4096];
        const ssize_t n = ::recv(socket.fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // When the peer closed, a failed send is the more telling reason. Without one, a clean
            // close reads "ERR no answer" and a failed recv reads its errno.
            return !sendFailure.empty() ? sendFailure : n < 0 ? failure("recv") : "ERR no answer";
        }
        answer.append(chunk, static_cast<size_t>(n));
    }
}

unsigned long long simGpioHistoryMark(const std::string& root)
{
    const std::string answer = simControl(root, "gpio history 1");
    const size_t at = answer.rfind('@');
    // The stamp is the number after the last '@': an answer ending "@1500" gives 1500. With no
    // '@', 0 counts from the very start.
    return at == std::string::npos ? 0 : std::stoull(answer.substr(at + 1));
}

std::string simGpioLevelsSince(const std::string& root, unsigned line, unsigned long long markNs)
{
    const std::string prefix = std::to_string(line) + ":";
    std::string levels;
    std::istringstream words(simControl(root, "gpio history"));
    std::string word;
    while (words >> word) {
        const size_t at = word.find('@');
        if (word.rfind(prefix, 0) == 0 && at != std::string::npos && at > prefix.size() &&
            std::stoull(word.substr(at + 1)) > markNs) {
            levels += word[prefix.size()];
        }
    }
    return levels;
}

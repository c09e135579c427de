/*
 * A blocking line-oriented QX3 client, plus latency helpers. The constructor connects over
 * loopback and turns off Nagle's delay so each small request leaves at once. `send` writes until
 * every byte is out. `readLine` hands back one CRLF-ended line from `unread_`, refilling it with
 * non-blocking reads under `poll` until a deadline, and `ask` is one send followed by one
 * `readLine`. `latencyOf` turns nanosecond samples into p50, p99 and max in microseconds.
 */
#include "Qx3LineClient.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "Loopback.hpp"

Qx3LineClient::Qx3LineClient(uint16_t port) : fd_(connectLoopback(port))
{
    // A negative `fd_` marks a failed connect; the socket option and the close are then skipped.
    if (fd_ >= 0) {
        const int noDelay = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
    }
}

Qx3LineClient::~Qx3LineClient()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool Qx3LineClient::send(const std::string& request)
{
    size_t sent = 0;
    while (sent < request.size()) {
        // `MSG_NOSIGNAL` turns a closed peer into an error return instead of `SIGPIPE`. Partial
        // sends resume from `sent`, `EINTR` retries, and zero or any other error returns false.
        const ssize_t n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool Qx3LineClient::readAvailable()
{
    char buffer[16384];
    const ssize_t n = recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (n > 0) {
        unread_.append(buffer, static_cast<size_t>(n));
        return true;
    }
    // True on data or on an empty non-blocking read; false when the peer closed (zero) or on a
    // real error.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}

bool Qx3LineClient::readLine(std::string& line, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The buffer is searched before waiting, since one read may hold several lines. The line
        // keeps its "\r\n", and the rest stays in `unread_`.
        const size_t lineEnd = unread_.find("\r\n");
        if (lineEnd != std::string::npos) {
            line = unread_.substr(0, lineEnd + 2);
            unread_.erase(0, lineEnd + 2);
            return true;
        }
        // The remaining time is recomputed on each pass, so the whole call honours `timeoutMs`;
        // with 30 ms left, `poll` waits at most 30 ms.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) {
            return false;
        }
        pollfd wait{fd_, POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) {
            return false;
        }
        if (ready > 0) {
            const size_t before = unread_.size();
            // A hang-up or error fails the call only when the read added nothing, so a line sent
            // just before close is still returned on the next pass.
            if (!readAvailable() || ((wait.revents & (POLLHUP | POLLERR)) != 0 && unread_.size() == before)) {
                return false;
            }
        }
    }
}

bool Qx3LineClient::ask(const std::string& request, std::string& answer)
{
    return send(request) && readLine(answer);
}

LatencyFigures latencyOf(std::vector<int64_t> samplesNs)
{
    LatencyFigures figures;
    if (samplesNs.empty()) {
        return figures;
    }
    std::sort(samplesNs.begin(), samplesNs.end());
    figures.samples = samplesNs.size();
    // With 10 sorted samples, p50 takes index 5 and p99 takes index 9 (10*99/100), the same as the
    // max.
    figures.p50Us = static_cast<double>(samplesNs[samplesNs.size() / 2]) / 1000.0;
    figures.p99Us = static_cast<double>(samplesNs[samplesNs.size() * 99 / 100]) / 1000.0;
    figures.maxUs = static_cast<double>(samplesNs.back()) / 1000.0;
    return figures;
}

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/*
 * Test helpers for log output. DatagramReceiver binds a Unix datagram socket at a path and returns
 * each datagram as a string. syslogTimestamp, identPrefix and isSyslogLine rebuild the line a
 * syslog client is expected to send. isSyslogLine tries every second between two time() readings,
 * so a line logged across a second boundary still matches.
 */
#include "LogTestSupport.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

DatagramReceiver::DatagramReceiver(const std::string& path)
{
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The socket path must leave room for its terminating NUL. If the socket fails or the path is
    // too long, bound_ stays false and next returns nothing.
    if (fd_ < 0 || path.size() >= sizeof(address.sun_path)) {
        return;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
}

DatagramReceiver::~DatagramReceiver()
{
    close();
}

void DatagramReceiver::close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::optional<std::string> DatagramReceiver::next(int timeoutMs)
{
    pollfd waiting{fd_, POLLIN, 0};
    // poll returns 1 only when the socket becomes readable within timeoutMs; a timeout (0) or an
    // error (-1) both give nullopt.
    if (fd_ < 0 || poll(&waiting, 1, timeoutMs) != 1) {
        return std::nullopt;
    }
    char buffer[4096];
    // MSG_DONTWAIT keeps recv from blocking if the datagram is gone after poll. A datagram longer
    // than the buffer is cut to 4096 bytes.
    const ssize_t n = recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (n < 0) {
        return std::nullopt;
    }
    return std::string(buffer, static_cast<size_t>(n));
}

std::string syslogTimestamp(time_t when)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm local {};
    localtime_r(&when, &local);
    char text[32];
    // %2d pads the day with a space, as in "Mar  5 07:04:09 ", so the stamp is always 16
    // characters.
    std::snprintf(text, sizeof(text), "%s %2d %02d:%02d:%02d ", months[local.tm_mon], local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::string identPrefix(const std::string& name)
{
    // With pid 4321 this gives "ezr-core[4321]: ".
    return name + "[" + std::to_string(getpid()) + "]: ";
}

testing::AssertionResult isSyslogLine(const std::string& got, time_t before, time_t after,
                                      const std::string& priority, const std::string& rest)
{
    for (time_t t = before; t <= after; ++t) {
        if (got == priority + syslogTimestamp(t) + rest) {
            return testing::AssertionSuccess();
        }
    }
    // On a mismatch, only the stamp for before is shown.
    return testing::AssertionFailure() << "got      \"" << got << "\"\nexpected \"" << priority
                                       << syslogTimestamp(before) << rest << "\"";
}

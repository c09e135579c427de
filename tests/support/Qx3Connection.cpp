/*
 * Client side of the QX3 line protocol over loopback TCP, optionally framed as WebSocket. The
 * constructor connects and, for WebSocket, runs the HTTP upgrade, leaving fd_ at -1 on any
 * failure. readLine takes CRLF-ended lines from text_, refilling it straight from the socket or
 * through readFrame, which pulls whole frames out of raw_ via take; bytes that arrived behind the
 * handshake stay in raw_ for the first frame.
 */
#include "Qx3Connection.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "Loopback.hpp"
#include "WireBytes.hpp"

namespace {

int connectQx3()
{
    const int fd = connectLoopback(Qx3Connection::port);
    if (fd < 0) {
        return -1;
    }
    const int one = 1;
    // A receive that times out makes recv fail, so readLine answers false.
    timeval timeout{10, 0}; // an answer that takes longer counts as lost
    // TCP_NODELAY sends each short request at once instead of letting the stack hold it back to
    // coalesce.
    if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

Qx3Connection::Qx3Connection(bool webSocket) : fd_(connectQx3()), webSocket_(webSocket)
{
    if (fd_ >= 0 && webSocket_ && !upgrade()) {
        close(fd_);
        fd_ = -1;
    }
}

Qx3Connection::~Qx3Connection()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool Qx3Connection::send(const std::string& line)
{
    if (!webSocket_) {
        return writeBytes(fd_, line);
    }
    const uint8_t mask[4] = {0x37, 0xFA, 0x21, 0x3D};
    std::string frame;
    frame += static_cast<char>(0x81);
    // 0x81 is a final text frame; the second byte sets the mask bit and carries the length, so a
    // 7-byte line gives 0x87.
    frame += static_cast<char>(0x80 | line.size());
    frame.append(reinterpret_cast<const char*>(mask), 4);
    for (size_t i = 0; i < line.size(); ++i) {
        // Each payload byte is XORed with mask byte i mod 4, as a client's frames must be masked.
        frame += static_cast<char>(line[i] ^ static_cast<char>(mask[i % 4]));
    }
    return writeBytes(fd_, frame);
}

bool Qx3Connection::readLine(std::string& line)
{
    for (;;) {
        const size_t end = text_.find("\r\n");
        if (end != std::string::npos) {
            // The line keeps its CRLF; the rest stays in text_, so one read holding two answers
            // serves two calls.
            line = text_.substr(0, end + 2);
            text_.erase(0, end + 2);
            return true;
        }
        if (!(webSocket_ ? readFrame() : readSome(text_))) {
            return false;
        }
    }
}

bool Qx3Connection::readSome(std::string& into)
{
    char buffer[4096];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    // 0 means the daemon closed; negative means an error or the receive time-out.
    if (n <= 0) {
        return false;
    }
    into.append(buffer, static_cast<size_t>(n));
    return true;
}

bool Qx3Connection::take(size_t n, std::string& bytes)
{
    while (raw_.size() < n) {
        if (!readSome(raw_)) {
            return false;
        }
    }
    bytes = raw_.substr(0, n);
    raw_.erase(0, n);
    return true;
}

// One server frame's payload appended to the text.
bool Qx3Connection::readFrame()
{
    std::string header;
    if (!take(2, header)) {
        return false;
    }
    uint64_t length = static_cast<uint8_t>(header[1]) & 0x7F;
    // A length of 126 means a 16-bit length follows, 127 a 64-bit one, most significant byte
    // first: bytes 0x01 0x2C give 300.
    const size_t extra = length == 126 ? 2 : length == 127 ? 8 : 0;
    std::string lengthBytes;
    if (extra > 0) {
        if (!take(extra, lengthBytes)) {
            return false;
        }
        length = 0;
        for (const char byte : lengthBytes) {
            length = (length << 8) | static_cast<uint8_t>(byte);
        }
    }
    std::string payload;
    if (!take(static_cast<size_t>(length), payload)) {
        return false;
    }
    // A close frame's payload is consumed but not kept; any other frame's payload is appended as
    // text.
    if ((static_cast<uint8_t>(header[0]) & 0x0F) == 0x8) {
        return false; // closed by the daemon
    }
    text_ += payload;
    return true;
}

bool Qx3Connection::upgrade()
{
    const std::string request =
        "GET / HTTP/1.1\r\nHost: 127.0.0.1:6107\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    if (!writeBytes(fd_, request)) {
        return false;
    }
    while (raw_.find("\r\n\r\n") == std::string::npos) {
        if (!readSome(raw_)) {
            return false;
        }
    }
    const size_t end = raw_.find("\r\n\r\n") + 4;
    // Only a 101 status line counts; the response headers are dropped and bytes after the blank
    // line stay in raw_.
    const bool switched = raw_.rfind("HTTP/1.1 101", 0) == 0;
    raw_.erase(0, end);
    return switched;
}

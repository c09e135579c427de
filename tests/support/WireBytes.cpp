/*
 * Implements the test's side of a raw TCP or WebSocket connection. Writes loop over send until
 * every byte is out. Reads wait with poll against one overall deadline, so a silent server ends a
 * test instead of hanging it. clientFrame builds a frame header in its 7-bit, 16-bit or 64-bit
 * length form and XORs the payload with a fixed mask. readServerFrame parses that header back
 * through readFor and leaves opcode at -1 unless a whole unmasked frame arrived.
 */
#include "WireBytes.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "Loopback.hpp"

namespace {

constexpr uint8_t kTestMask[4] = {0x37, 0xFA, 0x21, 0x3D};

// Clamped at 0 because poll takes a negative time-out as an infinite wait, which would hang once
// the deadline has passed.
int remainingMs(std::chrono::steady_clock::time_point end)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// One read after waiting up to timeoutMs: bytes read, 0 at the peer's end, -1 on time-out or error.
ssize_t readSome(int fd, char* buffer, size_t size, int timeoutMs)
{
    pollfd wait{fd, POLLIN, 0};
    // A time-out (0) and a poll error (-1) both end with -1 here, and read runs only after the
    // descriptor became readable.
    if (poll(&wait, 1, timeoutMs) <= 0) {
        return -1;
    }
    return read(fd, buffer, size);
}

} // namespace

bool writeBytes(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL makes a vanished peer an error return rather than SIGPIPE. An interrupted
        // call is retried, and a 0 or an error gives false.
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string readUntil(int fd, const std::string& suffix, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string text;
    char byte = 0;
    // The loop stops once the last suffix.size() bytes equal suffix. An empty suffix stops at once
    // and returns empty text.
    while (text.size() < suffix.size() ||
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0) {
        // Each byte waits only for what is left of the one deadline, so the whole call takes about
        // timeoutMs at most rather than timeoutMs per byte.
        if (readSome(fd, &byte, 1, remainingMs(end)) != 1) {
            break;
        }
        text.push_back(byte);
    }
    return text;
}

bool staysQuiet(int fd, int waitMs)
{
    pollfd wait{fd, POLLIN, 0};
    // Only a true time-out gives 0. A peer that closed leaves the socket readable at end of file,
    // so it does not count as quiet.
    return poll(&wait, 1, waitMs) == 0;
}

std::string clientFrame(const std::string& payload, uint8_t opcode, bool masked, bool fin)
{
    std::string frame;
    frame.push_back(static_cast<char>((fin ? 0x80 : 0) | (opcode & 0x0F)));
    const uint8_t maskBit = masked ? 0x80 : 0;
    const uint64_t length = payload.size();
    // For example, 100 bytes give a single length byte of 100. 300 bytes give 126 and then 0x01
    // 0x2C. 70000 bytes give 127 and then eight big-endian bytes.
    if (length < 126) {
        frame.push_back(static_cast<char>(maskBit | length));
    } else if (length <= 0xFFFF) {
        frame.push_back(static_cast<char>(maskBit | 126));
        frame.push_back(static_cast<char>(length >> 8));
        frame.push_back(static_cast<char>(length & 0xFF));
    } else {
        frame.push_back(static_cast<char>(maskBit | 127));
        for (int shift = 56; shift >= 0; shift -= 8) {
            frame.push_back(static_cast<char>((length >> shift) & 0xFF));
        }
    }
    if (masked) {
        frame.append(reinterpret_cast<const char*>(kTestMask), sizeof(kTestMask));
    }
    for (size_t i = 0; i < payload.size(); ++i) {
        // Byte i is XORed with mask byte i % 4.
        frame.push_back(static_cast<char>(masked ? payload[i] ^ kTestMask[i % 4] : payload[i]));
    }
    return frame;
}

ServerFrame readServerFrame(int fd, int timeoutMs)
{
    ServerFrame frame;
    const std::string head = readFor(fd, 2, timeoutMs);
    if (head.size() < 2) {
        return frame;
    }
    const auto first = static_cast<uint8_t>(head[0]);
    const auto second = static_cast<uint8_t>(head[1]);
    uint64_t length = second & 0x7F;
    frame.headerLength = 2;
    // 126 announces a 2-byte extended length and 127 an 8-byte one, both big-endian. headerLength
    // grows by the same 2 or 8.
    if (length >= 126) {
        const size_t extra = length == 126 ? 2 : 8;
        const std::string bytes = readFor(fd, extra, timeoutMs);
        if (bytes.size() < extra) {
            return frame;
        }
        length = 0;
        for (char c : bytes) {
            length = (length << 8) | static_cast<uint8_t>(c);
        }
        frame.headerLength += extra;
    }
    // A masked frame is refused after its length was read, leaving opcode -1 and its payload
    // unread on the socket.
    if ((second & 0x80) != 0) {
        return frame; // a server never masks
    }
    frame.payload = readFor(fd, static_cast<size_t>(length), timeoutMs);
    // A short payload also leaves opcode -1, so callers can tell a whole frame from a partial one
    // by opcode alone.
    if (frame.payload.size() == length) {
        frame.opcode = first & 0x0F;
        frame.fin = (first & 0x80) != 0;
    }
    return frame;
}

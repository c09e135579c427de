#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The test's side of a TCP or WebSocket wire, made with plain libc and hand-built frames so
// the server meets an independent peer. The suites that include this redeclare readUntil and
// readServerFrame with the default wait that suits them.

// Writes all of bytes, in as many calls as it takes.
bool writeBytes(int fd, const std::string& bytes);
// Reads until the text ends with suffix, the peer closed or timeoutMs passed. Byte by byte,
// so that nothing behind the suffix (a later notification) is taken.
std::string readUntil(int fd, const std::string& suffix, int timeoutMs);
// True when nothing arrives within waitMs (and the peer has not closed).
bool staysQuiet(int fd, int waitMs);

// A client's frame: masked with a fixed key unless told otherwise.
std::string clientFrame(const std::string& payload, uint8_t opcode = 1, bool masked = true, bool fin = true);

// One unmasked server frame.
struct ServerFrame {
    int opcode = -1; // -1: no whole frame came
    bool fin = false;
    size_t headerLength = 0;
    std::string payload;
};
ServerFrame readServerFrame(int fd, int timeoutMs);

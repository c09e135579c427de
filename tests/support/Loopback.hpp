#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Test-side sockets on 127.0.0.1 made with plain libc, so the classes under test meet an
// independent peer.

// A listener on 127.0.0.1 at an ephemeral port; port stays 0 when it could not be made.
struct LoopbackServer {
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // The next connection within timeoutMs, or -1.
    int acceptOne(int timeoutMs = 5000);

    int fd = -1;
    uint16_t port = 0;
};

class TcpListener;

// Listens on a port that was free a moment ago (retrying when another process takes it
// first), so the listener knows its own port; the port, or 0.
uint16_t listenOnFreePort(TcpListener& listener);
// A blocking client socket connected to 127.0.0.1:port, or -1.
int connectLoopback(uint16_t port);

// Gives the loopback device of the calling thread's network namespace a second address, outside
// 127.0.0.0/8 (dotted, such as "10.61.7.1"), so that a connection made from and to it comes from
// a peer the server does not see as a loopback peer. Empty, or why it could not.
std::string addLoopbackAlias(const char* dotted);
// A blocking client socket bound to address and connected to address:port, or -1.
int connectFromAlias(const char* address, uint16_t port);
// The port a listening or connected socket is bound to; 0 when it cannot be read.
uint16_t boundPort(int fd);

// Reads until length bytes arrived, the peer closed or timeoutMs passed; what arrived.
std::string readFor(int fd, size_t length, int timeoutMs = 5000);
// Writes text in one call; false unless all of it went.
bool writeText(int fd, const std::string& text);
// True when the peer ends the connection (EOF or reset) within timeoutMs; bytes before the
// end are read and dropped.
bool closedByPeer(int fd, int timeoutMs = 5000);
// True when the next thing the peer does within timeoutMs is to end the connection; bytes
// arriving first count as not closed.
bool closedByPeerWithoutData(int fd, int timeoutMs = 5000);

bool isCloseOnExec(int fd);
// The int value of a socket option, or -1000 when it cannot be read.
int socketOption(int fd, int level, int name);

#pragma once

#include <cstdint>

#include "FileDescriptor/FileDescriptor.hpp"
#include "Socket/TcpStream.hpp"

// A listening TCP socket on every local address. Destroying it closes the descriptor.
class TcpListener : public FileDescriptor {
public:
    TcpListener() = default;
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Enters the network namespace at namespacePath first when one is given (the thread stays
    // there), then listens with SO_REUSEADDR and a backlog of 16. 0, or -1 with the new socket
    // closed (a socket already listening is kept until a new one succeeds).
    int listen(uint16_t port, const char* namespacePath);
    // One pending connection as a configured, close-on-exec stream owned by the caller; null when
    // accept fails or the stream refuses its options (it is then closed).
    TcpStream* accept();
    // Accepts one pending connection and closes it at once.
    void reject();

    // The port given to the last successful listen; 0 before.
    uint16_t getPort() const { return port_; }

private:
    uint16_t port_ = 0;
};

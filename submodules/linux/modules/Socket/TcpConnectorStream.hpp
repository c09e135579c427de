#pragma once

#include "Socket/TcpStream.hpp"

// An outgoing TCP connection, optionally made from inside another network namespace.
// Starts closed: configure() creates the socket, connect() connects it.
class TcpConnectorStream : public TcpStream {
public:
    // namespacePath may be null; the text is not copied and must outlive the stream.
    TcpConnectorStream(const IpV4SocketAddress& remote, const char* namespacePath);

    // Enters the namespace when one is given (a path that cannot be opened is passed over; one
    // that opens but is refused by setns fails the call), then creates the socket and applies
    // the option table. The calling thread stays in the namespace. 0, or -1 with the descriptor
    // closed.
    int configure() override;
    // Blocking connect to the remote address; the call's 0 or -1.
    int connect();

private:
    const char* namespacePath_;
};

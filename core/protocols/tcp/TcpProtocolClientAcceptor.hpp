#pragma once

#include "TcpServer/TcpClientAcceptor.hpp"

class Log;
class Timer;

// The listening port of one TCP protocol: each connection becomes a TcpProtocolClient of the
// protocol the port is mapped to (ProtocolPortMap), if the IP filter admits the peer.
class TcpProtocolClientAcceptor : public TcpClientAcceptor {
public:
    // log and clock (not owned) are handed to the clients; null means the core log and the
    // monotonic clock.
    explicit TcpProtocolClientAcceptor(Log* log = nullptr, const Timer* clock = nullptr);

    // Accepts one connection: a new client, or null when the accept failed, the port is not
    // mapped or the filter refused the peer (the connection is then closed).
    TcpClientHandler* createClientHandler() override;

private:
    Log* const log_;
    const Timer* const clock_;
    TcpStream* accepted_ = nullptr; // only while createClientHandler runs
};

#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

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

    // Holds peers from elsewhere than the loopback to limit clients and returns the client
    // limit to give the server thread for this listener: one more, a place kept for a
    // loopback connection (the front panel's), however many remote clients sit idle or have
    // gone with requests still running.
    uint32_t limitRemoteClients(uint32_t limit);
    // The clients counted against that limit now: every client not yet destroyed, as the
    // server's list counts them; for diagnostics and tests.
    uint32_t liveCount() const { return live_->load(); }

private:
    Log* const log_;
    const Timer* const clock_;
    uint32_t remoteLimit_ = 0; // 0: no limit of its own
    // This listener's clients alive; each client counts itself out when it is destroyed.
    std::shared_ptr<std::atomic<uint32_t>> live_ = std::make_shared<std::atomic<uint32_t>>(0);
    TcpStream* accepted_ = nullptr; // only while createClientHandler runs
};

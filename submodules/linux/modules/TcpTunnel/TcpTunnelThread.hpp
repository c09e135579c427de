#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "Ip/IpV4SocketAddress.hpp"
#include "Lock/Lock.hpp"
#include "TcpTunnel/TcpTunnel.hpp"
#include "Thread/Thread.hpp"
#include "TimerService/DescriptorSet.hpp"

// The process-wide thread "TcpTunnel" that serves every tunnel, keyed by its local port. Each
// pass collects the tunnels' descriptors under the lock, waits up to a second without it (a
// stop ends the wait at once),
// and serves the ready ones under it again; tunnels may be added and removed meanwhile from
// other threads, and one added during a wait is served from the next pass.
class TcpTunnelThread : public Thread {
public:
    // Created on the first call, destroyed at process exit.
    static TcpTunnelThread* getInstance();

    TcpTunnelThread();
    // Stops the thread when it still runs (the process-wide one may never have been stopped),
    // then deletes the tunnels it created.
    ~TcpTunnelThread() override;

    // Creates a tunnel to remote and lets it listen on localPort (the calling thread enters the
    // listening namespace, when one is given, for good). The namespace texts are not copied.
    // 0; -1, with nothing left behind, when the port cannot be opened or already has a tunnel.
    int addTunnel(uint16_t localPort, const IpV4SocketAddress& remote, const char* listenNamespace,
                  const char* outgoingNamespace);
    // Serves a tunnel that the caller owns and deletes (after removeTunnel). Lets it listen on
    // localPort; 0, or -1 when that fails or the port already has a tunnel (the tunnel is then
    // closed again).
    int addTunnel(uint16_t localPort, TcpTunnel* tunnel);
    // Closes the port's tunnel (all its pairs and its listener) and stops serving it; deletes it
    // when it was created here. Unknown ports are ignored.
    void removeTunnel(uint16_t localPort);

protected:
    void run() override;
    void onStopRequested() override;

private:
    static constexpr uint32_t kSelectTimeoutMs = 1000;

    // Enters an already listening tunnel; false when the port is taken.
    bool enter(uint16_t localPort, TcpTunnel* tunnel, std::unique_ptr<TcpTunnel> owned);

    // Each pass starts from a copy of this empty set, which carries the wake descriptor that a
    // stop writes.
    DescriptorSet empty_{kSelectTimeoutMs};
    // Guards both tables, and the served tunnels while a pass collects or serves.
    Mutex lock_;
    std::map<uint16_t, TcpTunnel*> served_;
    // The tunnels created here; each is also in served_.
    std::map<uint16_t, std::unique_ptr<TcpTunnel>> owned_;
};

#include "TcpTunnel/TcpTunnelThread.hpp"

#include "Lock/ScopedLock.hpp"
#include "TimerService/DescriptorSet.hpp"

TcpTunnelThread* TcpTunnelThread::getInstance()
{
    static TcpTunnelThread instance;
    return &instance;
}

TcpTunnelThread::TcpTunnelThread() : Thread("TcpTunnel")
{
    // Without it a stop waits out the pass under way.
    (void)empty_.enableWake();
}

TcpTunnelThread::~TcpTunnelThread()
{
    // A loop still running at exit would serve tunnels deleted below.
    stop();
    ScopedLock hold(lock_);
    served_.clear();
    owned_.clear();
}

int TcpTunnelThread::addTunnel(uint16_t localPort, const IpV4SocketAddress& remote,
                               const char* listenNamespace, const char* outgoingNamespace)
{
    auto tunnel = std::make_unique<TcpTunnel>(remote, listenNamespace, outgoingNamespace);
    if (tunnel->listen(localPort) != 0) {
        return -1;
    }
    TcpTunnel* served = tunnel.get();
    return enter(localPort, served, std::move(tunnel)) ? 0 : -1;
}

int TcpTunnelThread::addTunnel(uint16_t localPort, TcpTunnel* tunnel)
{
    if (tunnel->listen(localPort) != 0) {
        return -1;
    }
    if (!enter(localPort, tunnel, nullptr)) {
        tunnel->close();
        return -1;
    }
    return 0;
}

bool TcpTunnelThread::enter(uint16_t localPort, TcpTunnel* tunnel, std::unique_ptr<TcpTunnel> owned)
{
    ScopedLock hold(lock_);
    // The same number can listen twice (port 0, or another namespace); a second entry would
    // replace the first, which then listened on unserved and was never deleted.
    if (served_.count(localPort) != 0) {
        return false;
    }
    served_[localPort] = tunnel;
    if (owned != nullptr) {
        owned_[localPort] = std::move(owned);
    }
    return true;
}

void TcpTunnelThread::removeTunnel(uint16_t localPort)
{
    ScopedLock hold(lock_);
    const auto served = served_.find(localPort);
    if (served != served_.end()) {
        served->second->close();
        served_.erase(served);
    }
    owned_.erase(localPort);
}

void TcpTunnelThread::onStopRequested()
{
    empty_.wake();
}

void TcpTunnelThread::run()
{
    while (isRunning()) {
        DescriptorSet set(empty_);
        {
            ScopedLock hold(lock_);
            for (const auto& [port, tunnel] : served_) {
                tunnel->addDescriptors(set);
            }
        }
        // A tunnel removed during the wait closes descriptors of this set; select may then
        // fail, and this pass serves nothing.
        if (set.select() < 1) {
            continue;
        }
        ScopedLock hold(lock_);
        for (const auto& [port, tunnel] : served_) {
            tunnel->serve(set);
        }
    }
}

#pragma once

#include <cstdint>

#include "Ip/IpV4Address.hpp"
#include "network/NetworkHandlerThread.hpp"

// The network handler thread's second handler: restarts the mDNS service when the interface's
// address changes and the network service when the link speed changes (down and up included).
// Runs on the "NetworkHandler" thread and holds it up while systemctl runs; outcomes are
// not looked at.
class EzrNetworkStatusChangeHandler : public NetworkHandlerThread::ChangeHandlerInterface {
public:
    void onAddressChanged(const NetworkHandlerThread::AddressInfo& info) override;
    void onLinkChanged(const NetworkHandlerThread::LinkInfo& info) override;

private:
    IpV4Address lastAddress_;
    uint32_t lastSpeed_ = 0;
};

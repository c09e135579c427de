#pragma once

#include "Ip/IpV4Address.hpp"
#include "protocols/dispatch/ProtocolType.hpp"

// The access check of a new TCP protocol connection. Not abstract: this class itself admits
// every peer on every protocol, and it is the filter the daemon installs.
class IpFilterInterface {
public:
    virtual ~IpFilterInterface() = default;

    virtual bool isAllowed(const IpV4Address& peer, ProtocolType type);

    // The filter the acceptors ask (not owned; installed before the listeners open). With
    // none installed every peer is admitted, as by this class.
    static void setInstance(IpFilterInterface* filter);
    static IpFilterInterface* getInstance();
};

#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Ip/IpV4Address.hpp"
#include "nodes/Property.hpp"
#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/PropertyInteger.hpp"
#include "protocols/clients/ControllerNode.hpp"

// One named configuration of a TCP text protocol (QX2 or P#2): enabled state, the local port
// of the protocol and the client addresses it admits. An enabled controller claims its
// addresses (or, with "*.*.*.*", the protocol's any-address claim) for its protocol in the
// ClaimedAddressTable, so that no other enabled controller of that protocol has them. The
// table, not the other controllers, is asked: a controller answers with its own locks held.
class TcpControllerNode : public ControllerNode {
public:
    // Results of an address check.
    static constexpr int notAdmitted = 0;
    static constexpr int listed = 1;
    static constexpr int anyAddress = 2;

    // "ClientIp": empty (nobody), "*.*.*.*" (anybody) or addresses separated by ';'.
    class PropertyClientIp : public Property {
    public:
        PropertyClientIp();

        // 0 not admitted, 1 listed, 2 any address.
        int check(const IpV4Address& address);
        // 0, 3 an address is claimed already or given twice, 4 not a plain address.
        Qx3ErrorCode setFromString(const char* text, uint32_t length) override;
        Qx3ErrorCode toString(char* buffer, uint32_t size) override;
        void clear();
        void setAny();
        // The owner was enabled or disabled: claims or releases the addresses; 0 or 3.
        int onEnabledChanged(bool enabled);

        bool isAny();
        std::vector<IpV4Address> getAddresses();

    private:
        TcpControllerNode* node();
        // Both under lock_.
        void releaseClaimsLocked();
        void replaceLocked(bool any, std::vector<IpV4Address> addresses);

        bool empty_ = true;
        bool any_ = false;
        std::vector<IpV4Address> addresses_; // guarded by lock_
    };

    explicit TcpControllerNode(const char* name);
    ~TcpControllerNode() override;

    // The local TCP port serving a protocol, 0 for none.
    static int32_t portOf(int32_t protocol);

    int checkAddress(const IpV4Address& address) { return clientIp_->check(address); }
    bool admitsAnyAddress() { return clientIp_->isAny(); }
    int32_t getPort();

    int loadSettings() override;
    int acceptsClient(ProtocolClient* client) override;
    bool canUseProtocol(int32_t type) override;
    int onProtocolChanged(int32_t oldType, int32_t newType) override;
    int onEnabledChanged(bool enabled) override;

protected:
    TcpControllerNode(const char* name, const PropertyEnum::Entry* table, uint32_t count);

    PropertyInteger& portProperty() { return *port_; }
    PropertyDatabaseContainer<PropertyClientIp>& clientIpProperty() { return *clientIp_; }

private:
    void addOwnProperties();

    std::shared_ptr<PropertyInteger> port_;
    std::shared_ptr<PropertyDatabaseContainer<PropertyClientIp>> clientIp_;
    bool refusingEnable_ = false; // under the Enabled property's lock
};

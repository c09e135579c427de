#pragma once

#include <memory>

#include "network/NetworkHandlerThread.hpp"
#include "network/NetworkSettings.hpp"
#include "network/PropertyIpV4.hpp"
#include "nodes/Method.hpp"
#include "nodes/PropertyBool.hpp"
#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/Qx3Node.hpp"

// /MANAGEMENT/NETWORK: the stored network settings (DHCP or static addresses), applied only by
// applySettings and at init, beside the addresses the interface really has, which the network
// handler thread reports. Parent of SECURITY and PROTOCOL.
//
// Protocol reads and writes run on the command processors' threads, the change handler on
// "NetworkHandler", init on the main thread; every value is guarded by its property's lock.
class NetworkNode : public Qx3Node, public NetworkHandlerThread::ChangeHandlerInterface {
public:
    // What the node needs of the system.
    class NetworkConfiguratorInterface {
    public:
        virtual ~NetworkConfiguratorInterface() = default;
        // The factory settings, stored on a first start.
        virtual const NetworkSettings& getDefaultSettings() = 0;
        virtual bool isValidAddress(IpV4Address address) = 0;
        // 0 (or positive) applied, negative on failure.
        virtual int applySettings(const NetworkSettings& settings) = 0;
    };

    // An address the configurator must accept.
    class PropertyIpWithValidityCheck : public PropertyIpV4 {
    public:
        PropertyIpWithValidityCheck(const char* name, NetworkConfiguratorInterface* configurator)
            : PropertyIpV4(name), configurator_(configurator)
        {
        }
        bool isValid(IpV4Address address) override;

    private:
        NetworkConfiguratorInterface* configurator_;
    };

    // configurator: not owned, outlives the node. Reads nothing yet.
    NetworkNode(const char* name, NetworkConfiguratorInterface* configurator);
    ~NetworkNode() override;

    // Loads the stored settings (factory values where nothing valid is stored) and applies
    // them: 0, -1 when a factory value is refused, or the configurator's negative result.
    virtual int init();
    // The stored settings to the configurator; its result.
    int applySettings();

    void onAddressChanged(const NetworkHandlerThread::AddressInfo& info) override;
    void onLinkChanged(const NetworkHandlerThread::LinkInfo& info) override;

    NetworkSettings storedSettings();

private:
    Qx3ErrorCode applySettingsMethod(ArgumentList& arguments, char* result, uint32_t resultSize);

    NetworkConfiguratorInterface* configurator_;
    std::shared_ptr<PropertyDatabaseContainer<PropertyBool>> dhcpEnabled_;
    std::shared_ptr<PropertyDatabaseContainer<PropertyIpWithValidityCheck>> staticAddress_;
    std::shared_ptr<PropertyDatabaseContainer<PropertyIpV4Netmask>> staticNetmask_;
    std::shared_ptr<PropertyDatabaseContainer<PropertyIpWithValidityCheck>> staticGateway_;
    std::shared_ptr<PropertyIpV4> address_;
    std::shared_ptr<PropertyIpV4> netmask_;
    std::shared_ptr<PropertyIpV4> gateway_;
    std::shared_ptr<ObjectMethod<NetworkNode>> applySettings_;
};

// The NETWORK node with the interface's MAC address and link status.
class NetworkNodeWithInterfaceStatus : public NetworkNode {
public:
    // interfaceName: not copied (a constant).
    NetworkNodeWithInterfaceStatus(const char* name, NetworkConfiguratorInterface* configurator,
                                   const char* interfaceName);
    ~NetworkNodeWithInterfaceStatus() override;

    // Reads the MAC address, then NetworkNode::init.
    int init() override;
    void onLinkChanged(const NetworkHandlerThread::LinkInfo& info) override;
    void readMacAddress();

private:
    const char* interfaceName_;
    std::shared_ptr<PropertyText> macAddress_;
    std::shared_ptr<PropertyText> linkStatus_;
};

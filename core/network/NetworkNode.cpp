/*
 * Exposes network settings as node properties. There are four stored settings, the DHCP flag and
 * the static address, netmask and gateway, which init loads or fills from the configurator's
 * factory values and then hands to the configurator. Three read-only properties mirror what the
 * handler thread reports through onAddressChanged. applySettings always applies what is stored, so
 * a client first changes the stored properties and then calls the applySettings method. The
 * derived node adds read-only texts for the MAC address, read once at init, and for the link
 * status, updated on each link change.
 */
#include "network/NetworkNode.hpp"

#include <cstdio>

#include "hardware/ethernet/EthernetLinkState.hpp"
#include "network/InterfaceHardwareAddress.hpp"

namespace {

// A stored setting's value at start: the stored one, else the factory value. False when the
// factory value is refused.
template <typename Stored, typename Value> bool loadOrDefault(Stored& property, const Value& factory)
{
    // A value that loads is kept; when the load fails, the factory value is written in its place.
    if (property.load() == Qx3Error::success) {
        return true;
    }
    return property.setValue(factory) == Qx3Error::success;
}

} // namespace

bool NetworkNode::PropertyIpWithValidityCheck::isValid(IpV4Address address)
{
    // Without a configurator every address is refused.
    return configurator_ != nullptr && configurator_->isValidAddress(address);
}

NetworkNode::NetworkNode(const char* name, NetworkConfiguratorInterface* configurator)
    : Qx3Node(name), configurator_(configurator),
      dhcpEnabled_(std::make_shared<PropertyDatabaseContainer<PropertyBool>>("DhcpEnabled")),
      staticAddress_(std::make_shared<PropertyDatabaseContainer<PropertyIpWithValidityCheck>>(
          "StaticIpAddress", configurator)),
      staticNetmask_(std::make_shared<PropertyDatabaseContainer<PropertyIpV4Netmask>>("StaticNetworkMask")),
      staticGateway_(std::make_shared<PropertyDatabaseContainer<PropertyIpWithValidityCheck>>(
          "StaticGatewayAddress", configurator)),
      address_(std::make_shared<PropertyIpV4>("IpAddress")),
      netmask_(std::make_shared<PropertyIpV4>("NetworkMask")),
      gateway_(std::make_shared<PropertyIpV4>("GatewayAddress")),
      applySettings_(std::make_shared<ObjectMethod<NetworkNode>>("applySettings", this,
                                                                 &NetworkNode::applySettingsMethod, 1))
{
    dhcpEnabled_->setDescription("[bool] Use DHCP?");
    staticAddress_->setDescription("[<IP_address>] The IP address.");
    staticNetmask_->setDescription("[<subnet_mask>] The subnet mask.");
    staticGateway_->setDescription("[<IP_address>] The IP address of the gateway.");
    address_->setDescription("[<IP_address>] The IP address.");
    netmask_->setDescription("[<subnet_mask>] The subnet mask.");
    gateway_->setDescription("[<IP_address>] The IP address of the gateway.");
    // Clients cannot write the live values; onAddressChanged sets them.
    address_->setReadOnly(true);
    netmask_->setReadOnly(true);
    gateway_->setReadOnly(true);
    applySettings_->setDescription("Apply the new network settings.");
    addProperty(dhcpEnabled_);
    addProperty(staticAddress_);
    addProperty(staticNetmask_);
    addProperty(staticGateway_);
    addProperty(address_);
    addProperty(netmask_);
    addProperty(gateway_);
    addMethod(applySettings_);
}

NetworkNode::~NetworkNode() = default;

int NetworkNode::init()
{
    // init needs a configurator, which it uses without checking.
    const NetworkSettings& factory = configurator_->getDefaultSettings();
    // A refused or missing DHCP flag simply takes the factory value; booleans cannot be refused.
    loadOrDefault(*dhcpEnabled_, factory.dhcpEnabled);
    // The first refused factory value ends init with -1 before anything is applied, and the
    // settings after it are neither loaded nor defaulted.
    if (!loadOrDefault(*staticAddress_, factory.address) ||
        !loadOrDefault(*staticNetmask_, factory.netmask) ||
        !loadOrDefault(*staticGateway_, factory.gateway)) {
        return -1;
    }
    return applySettings();
}

NetworkSettings NetworkNode::storedSettings()
{
    NetworkSettings settings;
    settings.dhcpEnabled = dhcpEnabled_->value();
    // The static values are sent whatever the DHCP flag holds.
    settings.address = staticAddress_->getValue();
    settings.netmask = staticNetmask_->getValue();
    settings.gateway = staticGateway_->getValue();
    return settings;
}

int NetworkNode::applySettings()
{
    return configurator_->applySettings(storedSettings());
}

Qx3ErrorCode NetworkNode::applySettingsMethod(ArgumentList&, char*, uint32_t)
{
    // Any negative result from the configurator becomes internalError; zero and positive results
    // count as success.
    return applySettings() < 0 ? Qx3Error::internalError : Qx3Error::success;
}

void NetworkNode::onAddressChanged(const NetworkHandlerThread::AddressInfo& info)
{
    // All three values are copied on every address change, so a removed address shows as zeroes.
    address_->setValue(info.address);
    netmask_->setValue(info.netmask);
    gateway_->setValue(info.gateway);
}

void NetworkNode::onLinkChanged(const NetworkHandlerThread::LinkInfo&)
{
}

NetworkNodeWithInterfaceStatus::NetworkNodeWithInterfaceStatus(const char* name,
                                                               NetworkConfiguratorInterface* configurator,
                                                               const char* interfaceName)
    : NetworkNode(name, configurator), interfaceName_(interfaceName),
      macAddress_(std::make_shared<PropertyText>("MacAddress", "00:00:00:00:00:00", 64)),
      linkStatus_(std::make_shared<PropertyText>("LinkStatus", "Disconnected", 64))
{
    macAddress_->setReadOnly(true);
    linkStatus_->setReadOnly(true);
    addProperty(macAddress_);
    addProperty(linkStatus_);
}

NetworkNodeWithInterfaceStatus::~NetworkNodeWithInterfaceStatus() = default;

int NetworkNodeWithInterfaceStatus::init()
{
    // The MAC is read before the settings are applied; a failed read keeps the all-zero
    // placeholder text.
    readMacAddress();
    return NetworkNode::init();
}

void NetworkNodeWithInterfaceStatus::readMacAddress()
{
    uint8_t mac[6] = {};
    if (readInterfaceHardwareAddress(interfaceName_, mac) != 0) {
        return;
    }
    // Six two-digit hex pairs with five colons take 17 characters, plus the NUL makes 18 bytes.
    char text[18];
    std::snprintf(text, sizeof text, "%.2x:%.2x:%.2x:%.2x:%.2x:%.2x", mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
    macAddress_->setValue(text);
}

void NetworkNodeWithInterfaceStatus::onLinkChanged(const NetworkHandlerThread::LinkInfo& info)
{
    EthernetLinkState state;
    // A nonzero speed counts as link up, since speedMbps is 0 while the link is down; speeds above
    // 65535 keep only their low 16 bits.
    state.linkUp = info.speedMbps != 0 ? 1 : 0;
    state.fullDuplex = info.fullDuplex ? 1 : 0;
    state.speed = static_cast<uint16_t>(info.speedMbps & 0xFFFF);
    linkStatus_->setValue(state.toString());
}

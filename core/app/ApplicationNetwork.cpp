/*
 * Sets up the NETWORK node for eth0 together with its configurator, a handler thread and a
 * security child node. The handler thread passes interface changes to the node and then to the
 * status handler. The mDNS announcement is written from the UID record now and again whenever the
 * identity changes. Shutdown unhooks the identity first, then takes the nodes off the tree, and
 * stops the handler thread last.
 */
#include "Log/Log.hpp"
#include "app/Application.hpp"
#include "app/BootConsoleLog.hpp"
#include "app/EzrNetworkConfiguratorInterface.hpp"
#include "app/MdnsConfig.hpp"
#include "hardware/EzrUidNode.hpp"
#include "network/NetworkHandlerThread.hpp"
#include "network/NetworkNode.hpp"
#include "network/QxrSecurityNode.hpp"
#include "nodes/Qx3Node.hpp"

namespace {

// The interface the daemon watches and announces.
constexpr const char* kInterface = "eth0";

} // namespace

int Application::initNetwork()
{
    bootConsole::title("Init Network..");
    networkConfigurator_ = std::make_unique<EzrNetworkConfiguratorInterface>();
    networkNode_ =
        std::make_shared<NetworkNodeWithInterfaceStatus>("NETWORK", networkConfigurator_.get(), kInterface);
    // The same node under its base type; this is the pointer the tree and shutdown use.
    network_ = networkNode_;
    // The node first, so its properties are current before the services restart.
    networkHandler_ = std::make_unique<NetworkHandlerThread>(kInterface);
    networkHandler_->addChangeHandler(networkNode_.get());
    networkHandler_->addChangeHandler(&networkStatusHandler_);
    management_->addChild(network_);

    UidRecord* record = uidNode_->getUidRecord();
    updateMdnsConfig(*record);
    // The announcement follows the identity from now on.
    uidNode_->setIdentityChangeHook([record] { updateMdnsConfig(*record); });

    // On failure, init returns -1 with the node already on the tree and no security node created.
    if (networkNode_->init() != 0) {
        log()->log(4, "SW", 0, "BOOT: Failed to init NetworkNode");
        return -1;
    }
    securityNode_ = std::make_shared<QxrSecurityNode>(log());
    network_->addChild(securityNode_);
    securityNode_->init();
    bootConsole::done();
    return 0;
}

void Application::shutdownNetwork()
{
    if (uidNode_) {
        uidNode_->setIdentityChangeHook(nullptr);
    }
    if (securityNode_) {
        if (factoryResetRequested_) {
            // Only after a factory reset, and while the node is still attached.
            securityNode_->restoreDefaultUserPassword();
        }
        network_->removeChild(securityNode_);
        securityNode_.reset();
    }
    if (network_) {
        management_->removeChild(network_);
        network_.reset();
    }
    networkNode_.reset();
    networkConfigurator_.reset();
    // Stopped with the other threads; a second stop does nothing.
    if (networkHandler_) {
        networkHandler_->stop();
    }
    networkHandler_.reset();
}

/*
 * The QX3 controller is fixed to the QX3 protocol, with its protocol, enabled state and client
 * addresses read-only; its settings are set in code rather than loaded.
 */
#include "protocols/control/Qx3ControllerNode.hpp"

#include <iterator>

namespace {

const PropertyEnum::Entry qx3Protocol[] = {
    {static_cast<int32_t>(ProtocolType::Qx3), "QX3"},
};

} // namespace

Qx3ControllerNode::Qx3ControllerNode() : TcpControllerNode("QX3", qx3Protocol, std::size(qx3Protocol))
{
    protocolProperty().setDescription("[\"QX3\"] The used protocol: QX3");
    protocolProperty().setReadOnly(true);
    enabledProperty().setReadOnly(true);
    clientIpProperty().setReadOnly(true);
}

int Qx3ControllerNode::loadSettings()
{
    // Enabled first, so setAny sees an enabled owner and takes the any-address claim.
    enabledProperty().setValue(true);
    clientIpProperty().setAny();
    portProperty().setValue(portOf(getProtocol()));
    return 0;
}

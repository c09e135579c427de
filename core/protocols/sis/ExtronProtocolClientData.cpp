/*
 * Maps an SIS-compatible client to its room node through one process-wide control interface kept
 * in an atomic pointer. With none set, the room is looked up by an empty name.
 */
#include "protocols/sis/ExtronProtocolClientData.hpp"

#include <atomic>

#include "String/String.hpp"
#include "protocols/dispatch/ControlInterface.hpp"
#include "rooms/CrosspointManagementInterface.hpp"

namespace {

std::atomic<ControlInterface*> extronControl{nullptr};

} // namespace

Qx3Node* ExtronProtocolClientData::getRoomNode()
{
    ControlInterface* control = extronControl.load();
    if (control == nullptr) {
        return findRoomNode("");
    }
    const String name = control->getRoomName(client_);
    return findRoomNode(name.c_str());
}

void ExtronProtocolClientData::setControlInterface(ControlInterface* control)
{
    extronControl.store(control);
}

ControlInterface* ExtronProtocolClientData::getControlInterface()
{
    return extronControl.load();
}

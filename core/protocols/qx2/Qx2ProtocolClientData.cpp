/*
 * Resolves a QX2 client's room by name through one process-wide control interface. The interface
 * is held in an atomic pointer, so it can be set and read from any thread without a lock.
 */
#include "protocols/qx2/Qx2ProtocolClientData.hpp"

#include <atomic>

#include "String/String.hpp"
#include "protocols/dispatch/ControlInterface.hpp"
#include "rooms/CrosspointManagementInterface.hpp"

namespace {

std::atomic<ControlInterface*> qx2Control{nullptr};

} // namespace

Qx3Node* Qx2ProtocolClientData::getRoomNode()
{
    // Loaded once, so a concurrent setControlInterface cannot swap the interface between the null
    // check and the name lookup.
    ControlInterface* control = qx2Control.load();
    if (control == nullptr) {
        return findRoomNode("");
    }
    const String name = control->getRoomName(client_);
    return findRoomNode(name.c_str());
}

void Qx2ProtocolClientData::setControlInterface(ControlInterface* control)
{
    qx2Control.store(control);
}

ControlInterface* Qx2ProtocolClientData::getControlInterface()
{
    return qx2Control.load();
}

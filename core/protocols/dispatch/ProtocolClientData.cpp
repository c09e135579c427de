/*
 * Resolves the room node of a QX2 or SIS-compatible client through one control interface per
 * protocol, each kept in its own process-wide atomic slot. The setters may run on any thread, and
 * each lookup loads its slot once.
 */
#include "protocols/dispatch/ProtocolClientData.hpp"

#include <atomic>

#include "String/String.hpp"
#include "protocols/dispatch/ControlInterface.hpp"
#include "protocols/dispatch/CrosspointManagementInterface.hpp"

namespace {

std::atomic<ControlInterface*> qx2Control{nullptr};
std::atomic<ControlInterface*> extronControl{nullptr};

// Without a control interface, findRoomNode gets an empty name; otherwise it gets the name the
// interface reports for this client.
Qx3Node* roomThrough(ControlInterface* control, ProtocolClient* client)
{
    if (control == nullptr) {
        return findRoomNode("");
    }
    const String name = control->getRoomName(client);
    return findRoomNode(name.c_str());
}

} // namespace

Qx3Node* Qx2ProtocolClientData::getRoomNode()
{
    // The slot is loaded once and handed down, so a concurrent setControlInterface cannot swap the
    // interface between the null check and the call.
    return roomThrough(qx2Control.load(), client_);
}

void Qx2ProtocolClientData::setControlInterface(ControlInterface* control)
{
    qx2Control.store(control);
}

ControlInterface* Qx2ProtocolClientData::getControlInterface()
{
    return qx2Control.load();
}

Qx3Node* ExtronProtocolClientData::getRoomNode()
{
    return roomThrough(extronControl.load(), client_);
}

void ExtronProtocolClientData::setControlInterface(ControlInterface* control)
{
    extronControl.store(control);
}

ControlInterface* ExtronProtocolClientData::getControlInterface()
{
    return extronControl.load();
}

#pragma once

#include "protocols/dispatch/ProtocolClientData.hpp"

class ControlInterface;
class ProtocolClient;
class Qx3Node;

// An SIS-compatible client's state; as the QX2 one, through that engine's own control
// interface, which nothing in the daemon sets.
class ExtronProtocolClientData : public ProtocolClientData {
public:
    explicit ExtronProtocolClientData(ProtocolClient* client) : client_(client) {}

    Qx3Node* getRoomNode();
    ProtocolClient* getClient() const { return client_; }

    static void setControlInterface(ControlInterface* control);
    static ControlInterface* getControlInterface();

private:
    ProtocolClient* client_; // not owned: the client owns this
};

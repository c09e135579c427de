#pragma once

#include "protocols/dispatch/ProtocolClientData.hpp"

class ControlInterface;
class ProtocolClient;
class Qx3Node;

// A QX2 client's state: the client, whose room comes from the QX2 engine's control interface.
class Qx2ProtocolClientData : public ProtocolClientData {
public:
    explicit Qx2ProtocolClientData(ProtocolClient* client) : client_(client) {}

    // The client's room; null when the room lookup finds none.
    Qx3Node* getRoomNode();
    ProtocolClient* getClient() const { return client_; }

    // The QX2 engine's control interface (not owned); null, the start, gives the empty name.
    static void setControlInterface(ControlInterface* control);
    static ControlInterface* getControlInterface();

private:
    ProtocolClient* client_; // not owned: the client owns this
};

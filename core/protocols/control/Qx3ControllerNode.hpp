#pragma once

#include "protocols/control/TcpControllerNode.hpp"

// "QX3": the fixed configuration of the QX3 protocol, enabled for any client address; none of
// its settings can be changed by a client.
class Qx3ControllerNode : public TcpControllerNode {
public:
    Qx3ControllerNode();

    // Enabled, any address, the QX3 port; nothing is read from the database.
    int loadSettings() override;
};

#pragma once

#include "String/String.hpp"

class ProtocolClient;

// Tells a protocol engine which room a client controls.
class ControlInterface {
public:
    virtual ~ControlInterface() = default;
    virtual String getRoomName(ProtocolClient* client) = 0;
};

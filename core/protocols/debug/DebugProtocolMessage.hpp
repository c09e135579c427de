#pragma once

#include "protocols/dispatch/ProtocolMessage.hpp"

// One debug-protocol command in braces and its answer: items in parentheses, no line end.
class DebugProtocolMessage : public ProtocolMessage {
public:
    DebugProtocolMessage(const char* text, ProtocolClient* client);

    // Answers through the client's own request handler; "(ERR00)" for a client without one
    // (it switched protocol since). May wait for a board.
    uint32_t execute() override;
};

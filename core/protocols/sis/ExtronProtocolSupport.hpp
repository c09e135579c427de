#pragma once

#include "protocols/dispatch/ProtocolSupportInterface.hpp"

// The SIS-compatible protocol as the dispatch core sees it.
class ExtronProtocolSupport : public ProtocolSupportInterface {
public:
    CommandBufferInterface* createCommandBuffer(CommandHandlerInterface* handler) override;
    ProtocolClientData* createClientData(ProtocolClient* client) override;
    ProtocolMessage* createMessage(const char* text, ProtocolClient* client) override;
    CommandProcessor* createProcessor() override;
    // Subscribes the client to its room's video crosspoint node.
    void setUpClient(ProtocolClient* client) override;
    Qx3Node* getRoomNode(ProtocolClientData* data) override;
};

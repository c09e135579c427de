#pragma once

#include "protocols/dispatch/ProtocolSupportInterface.hpp"

// QX2 as the dispatch core sees it: braced commands, queued to the "QX2-0" processor.
class Qx2ProtocolSupport : public ProtocolSupportInterface {
public:
    CommandBufferInterface* createCommandBuffer(CommandHandlerInterface* handler) override;
    ProtocolClientData* createClientData(ProtocolClient* client) override;
    ProtocolMessage* createMessage(const char* text, ProtocolClient* client) override;
    CommandProcessor* createProcessor() override;
    // Subscribes the client to its room's video crosspoint node.
    void setUpClient(ProtocolClient* client) override;
    Qx3Node* getRoomNode(ProtocolClientData* data) override;
};

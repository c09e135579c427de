#pragma once

#include "protocols/dispatch/ProtocolSupportInterface.hpp"

// What the dispatch core makes for QX3: the LF framer, no client data, Qx3ProtocolMessage and
// the "QX3-0" worker.
class Qx3ProtocolSupport : public ProtocolSupportInterface {
public:
    CommandBufferInterface* createCommandBuffer(CommandHandlerInterface* handler) override;
    ProtocolClientData* createClientData(ProtocolClient* client) override;
    ProtocolMessage* createMessage(const char* text, ProtocolClient* client) override;
    CommandProcessor* createProcessor() override;

    // Installs the one process-wide object for ProtocolType 3 (before the coordinator and
    // the first QX3 client are made).
    static void install();
};

#pragma once

#include "protocols/debug/DebugProtocolServer.hpp"
#include "protocols/dispatch/ProtocolClientData.hpp"
#include "protocols/dispatch/ProtocolSupportInterface.hpp"

// A debug-protocol client's state: its own request handler.
class DebugProtocolClientData : public ProtocolClientData {
public:
    DebugProtocolServer& getServer() { return server_; }

private:
    DebugProtocolServer server_;
};

// The debug protocol as the dispatch core sees it: braced commands, answered on the reading
// thread and never queued to the coordinator.
class DebugProtocolSupport : public ProtocolSupportInterface {
public:
    CommandBufferInterface* createCommandBuffer(CommandHandlerInterface* handler) override;
    ProtocolClientData* createClientData(ProtocolClient* client) override;
    ProtocolMessage* createMessage(const char* text, ProtocolClient* client) override;
    CommandProcessor* createProcessor() override;
    bool answersAtOnce() const override { return true; }
    bool answerAtOnce(ProtocolClient* client, const String& command, String& answer) override;
};

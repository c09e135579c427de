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

// The debug protocol as the dispatch core sees it: braced commands, run in order by its own
// worker.
class DebugProtocolSupport : public ProtocolSupportInterface {
public:
    // A register access on a board that has stopped answering waits out the card's time-out:
    // a few in flight keep the worker busy without making a client whose peer has gone hold
    // the debug port's one place for long (its requests in flight still run).
    static constexpr uint32_t requestsInFlight = 4;

    CommandBufferInterface* createCommandBuffer(CommandHandlerInterface* handler) override;
    ProtocolClientData* createClientData(ProtocolClient* client) override;
    ProtocolMessage* createMessage(const char* text, ProtocolClient* client) override;
    CommandProcessor* createProcessor() override;
    uint32_t requestsInFlightLimit() const override;
};

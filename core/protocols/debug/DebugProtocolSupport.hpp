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
// worker on a path of its own, so that it answers whatever the other protocols are doing.
class DebugProtocolSupport : public ProtocolSupportInterface {
public:
    // A register access on a board that has stopped answering waits out the card's time-out, and
    // the requests in flight of a client whose peer has gone still run while it keeps the port's
    // one place: one at a time, so a reconnecting engineer waits for at most one time-out.
    static constexpr uint32_t requestsInFlight = 1;

    CommandBufferInterface* createCommandBuffer(CommandHandlerInterface* handler) override;
    ProtocolClientData* createClientData(ProtocolClient* client) override;
    ProtocolMessage* createMessage(const char* text, ProtocolClient* client) override;
    CommandProcessor* createProcessor() override;
    uint32_t requestsInFlightLimit() const override;
    bool hasOwnPath() const override;
};

/*
 * Supplies the debug protocol's parts to the dispatch core: its framer, a per-client state holding
 * its own DebugProtocolServer, its message type and its command processor, with at most one
 * request in flight and a path of its own.
 */
#include "protocols/debug/DebugProtocolSupport.hpp"

#include "protocols/debug/DebugCommandProcessor.hpp"
#include "protocols/debug/DebugProtocolMessage.hpp"
#include "protocols/qx2/Qx2CommandBuffer.hpp"

CommandBufferInterface* DebugProtocolSupport::createCommandBuffer(CommandHandlerInterface* handler)
{
    // Debug commands are framed in braces as QX2's are, so that protocol's framer serves here too.
    return new Qx2CommandBuffer(handler);
}

ProtocolClientData* DebugProtocolSupport::createClientData(ProtocolClient*)
{
    return new DebugProtocolClientData();
}

ProtocolMessage* DebugProtocolSupport::createMessage(const char* text, ProtocolClient* client)
{
    return new DebugProtocolMessage(text, client);
}

CommandProcessor* DebugProtocolSupport::createProcessor()
{
    return new DebugCommandProcessor();
}

uint32_t DebugProtocolSupport::requestsInFlightLimit() const
{
    return requestsInFlight;
}

bool DebugProtocolSupport::hasOwnPath() const
{
    // With this the coordinator pushes each debug message straight to its processor, not through
    // the shared request queue.
    return true;
}

/*
 * Supplies the dispatch core with the SIS-compatible pieces. It provides factories that each
 * return a newly allocated command buffer, client data, message or processor, plus client setup
 * and room lookup.
 */
#include "protocols/sis/ExtronProtocolSupport.hpp"

#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/sis/ExtronCommandBuffer.hpp"
#include "protocols/sis/ExtronCommandProcessor.hpp"
#include "protocols/sis/ExtronProtocolClientData.hpp"

CommandBufferInterface* ExtronProtocolSupport::createCommandBuffer(CommandHandlerInterface* handler)
{
    return new ExtronCommandBuffer(handler);
}

ProtocolClientData* ExtronProtocolSupport::createClientData(ProtocolClient* client)
{
    return new ExtronProtocolClientData(client);
}

ProtocolMessage* ExtronProtocolSupport::createMessage(const char* text, ProtocolClient* client)
{
    return new ExtronProtocolMessage(text, client);
}

CommandProcessor* ExtronProtocolSupport::createProcessor()
{
    return new ExtronCommandProcessor();
}

void ExtronProtocolSupport::setUpClient(ProtocolClient* client)
{
    // Every client subscribes under the same fixed name, EXTRON.
    client->subscribeToRoom("EXTRON");
}

Qx3Node* ExtronProtocolSupport::getRoomNode(ProtocolClientData* data)
{
    // Client data of another protocol gives null rather than a room.
    auto* own = dynamic_cast<ExtronProtocolClientData*>(data);
    return own != nullptr ? own->getRoomNode() : nullptr;
}

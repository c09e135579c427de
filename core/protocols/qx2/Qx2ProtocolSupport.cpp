/*
 * Plugs QX2 into the dispatch core as a set of factories and hooks. Each create method returns a
 * fresh heap object of the QX2 class for that role. The room lookup accepts only QX2 client data.
 */
#include "protocols/qx2/Qx2ProtocolSupport.hpp"

#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/qx2/QX2CommandProcessor.hpp"
#include "protocols/qx2/Qx2CommandBuffer.hpp"
#include "protocols/qx2/Qx2ProtocolClientData.hpp"
#include "protocols/qx2/Qx2ProtocolMessage.hpp"

CommandBufferInterface* Qx2ProtocolSupport::createCommandBuffer(CommandHandlerInterface* handler)
{
    return new Qx2CommandBuffer(handler);
}

ProtocolClientData* Qx2ProtocolSupport::createClientData(ProtocolClient* client)
{
    return new Qx2ProtocolClientData(client);
}

ProtocolMessage* Qx2ProtocolSupport::createMessage(const char* text, ProtocolClient* client)
{
    return new Qx2ProtocolMessage(text, client);
}

CommandProcessor* Qx2ProtocolSupport::createProcessor()
{
    return new QX2CommandProcessor();
}

void Qx2ProtocolSupport::setUpClient(ProtocolClient* client)
{
    // Every QX2 client is subscribed under the room name "QX2".
    client->subscribeToRoom("QX2");
}

Qx3Node* Qx2ProtocolSupport::getRoomNode(ProtocolClientData* data)
{
    // Data of another protocol fails the cast and gives null rather than a wrong room.
    auto* own = dynamic_cast<Qx2ProtocolClientData*>(data);
    return own != nullptr ? own->getRoomNode() : nullptr;
}

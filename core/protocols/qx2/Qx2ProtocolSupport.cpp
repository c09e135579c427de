#include "protocols/qx2/Qx2ProtocolSupport.hpp"

#include "protocols/dispatch/ProtocolClientData.hpp"
#include "protocols/qx2/QX2CommandProcessor.hpp"
#include "protocols/qx2/Qx2CommandBuffer.hpp"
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

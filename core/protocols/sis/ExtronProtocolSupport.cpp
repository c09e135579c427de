#include "protocols/sis/ExtronProtocolSupport.hpp"

#include "protocols/dispatch/ProtocolClientData.hpp"
#include "protocols/sis/ExtronCommandBuffer.hpp"
#include "protocols/sis/ExtronCommandProcessor.hpp"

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

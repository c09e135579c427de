/*
 * Factory through which the dispatch core builds the QX3 pieces: a new framer, message or
 * processor per call, no per-client data, and one static instance registered under
 * ProtocolType::Qx3.
 */
#include "protocols/qx3/Qx3ProtocolSupport.hpp"

#include "protocols/qx3/QX3CommandProcessor.hpp"
#include "protocols/qx3/Qx3CommandBuffer.hpp"
#include "protocols/qx3/Qx3ProtocolMessage.hpp"

CommandBufferInterface* Qx3ProtocolSupport::createCommandBuffer(CommandHandlerInterface* handler)
{
    return new Qx3CommandBuffer(handler);
}

ProtocolClientData* Qx3ProtocolSupport::createClientData(ProtocolClient*)
{
    return nullptr;
}

ProtocolMessage* Qx3ProtocolSupport::createMessage(const char* text, ProtocolClient* client)
{
    return new Qx3ProtocolMessage(text, client);
}

CommandProcessor* Qx3ProtocolSupport::createProcessor()
{
    return new QX3CommandProcessor();
}

void Qx3ProtocolSupport::install()
{
    // A function-local static, so repeated install calls register the same object, and it lives
    // until the process ends.
    static Qx3ProtocolSupport support;
    ProtocolSupportInterface::install(ProtocolType::Qx3, &support);
}

#include "protocols/debug/DebugProtocolSupport.hpp"

#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/qx2/Qx2CommandBuffer.hpp"

CommandBufferInterface* DebugProtocolSupport::createCommandBuffer(CommandHandlerInterface* handler)
{
    return new Qx2CommandBuffer(handler);
}

ProtocolClientData* DebugProtocolSupport::createClientData(ProtocolClient*)
{
    return new DebugProtocolClientData();
}

ProtocolMessage* DebugProtocolSupport::createMessage(const char*, ProtocolClient*)
{
    return nullptr;
}

CommandProcessor* DebugProtocolSupport::createProcessor()
{
    return nullptr;
}

bool DebugProtocolSupport::answerAtOnce(ProtocolClient* client, const String& command, String& answer)
{
    auto* data =
        client != nullptr ? dynamic_cast<DebugProtocolClientData*>(client->getClientData()) : nullptr;
    if (data == nullptr) {
        answer = "(ERR00)";
        return true;
    }
    answer = data->getServer().handleRequest(command);
    return true;
}

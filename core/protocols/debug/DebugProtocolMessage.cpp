/*
 * Hands a debug command's text to the request handler in its client's data and replaces the text
 * with the answer, returning 1. Without such data the answer is "(ERR00)" and the result is 0.
 */
#include "protocols/debug/DebugProtocolMessage.hpp"

#include "protocols/debug/DebugProtocolSupport.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"

DebugProtocolMessage::DebugProtocolMessage(const char* text, ProtocolClient* client)
    : ProtocolMessage(text, client)
{
}

uint32_t DebugProtocolMessage::execute()
{
    ProtocolClient* client = getClient();
    auto* data =
        client != nullptr ? dynamic_cast<DebugProtocolClientData*>(client->getClientData()) : nullptr;
    if (data == nullptr) {
        setText("(ERR00)");
        return 0;
    }
    const String answer =
        data->getServer().handleRequest(String(static_cast<const Command*>(this)->getText()));
    setText(answer.c_str());
    return 1;
}

#include "protocols/dispatch/ProtocolMessage.hpp"

#include <cstring>

#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/dispatch/RequestKey.hpp"

ProtocolMessage::ProtocolMessage(const char* text, ProtocolClient* client) : Command(text, client)
{
}

bool ProtocolMessage::isDone()
{
    return state_.load(std::memory_order_acquire) == stateAnswerWritten && isReleased();
}

bool ProtocolMessage::isBusy(ProtocolClient*)
{
    return state_.load(std::memory_order_acquire) == stateAnswerReady;
}

void ProtocolMessage::setBusy()
{
    state_.store(stateAnswerReady, std::memory_order_release);
}

void ProtocolMessage::setDone(ProtocolClient*)
{
    state_.store(stateAnswerWritten, std::memory_order_release);
}

void ProtocolMessage::release()
{
    // From here on the coordinator may free this object. The client's count goes down when
    // the answer is written, not here: until then the client must stay.
    released_.store(true, std::memory_order_release);
}

const String& ProtocolMessage::getRequestKey()
{
    // Only a SET has a key: the others are not worth the key's temporary.
    if (requestKey_.length() == 0 && std::strncmp(Command::getText(), "SET", 3) == 0) {
        requestKey_ = qx3RequestKey(Command::getText());
    }
    return requestKey_;
}

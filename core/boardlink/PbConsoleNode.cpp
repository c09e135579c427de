/*
 * Relays the board's console over the message link. Incoming Console messages are parsed into one
 * reused message object and shown as the last text. sendText sends text out, and syncEnabled sends
 * the enable switch whenever the property differs from the last value sent.
 */
#include "boardlink/PbConsoleNode.hpp"

#include "PbConsole/ConsoleMessage.pb.h"
#include "boardlink/QxPbFifoOutput.hpp"
#include "boardlink/QxPbMessageType.hpp"
#include "nodes/PropertyBool.hpp"
#include "nodes/PropertyText.hpp"

Qx3ErrorCode PbConsoleNode::SendConsoleMessageMethod::execute(ArgumentList& arguments, char*, uint32_t)
{
    node_->sendText(arguments.at(0));
    return Qx3Error::success;
}

PbConsoleNode::PbConsoleNode(QxPbFifoOutput* output)
    : Qx3Node("CONSOLE"), enabled_(std::make_shared<PropertyBool>("ConsoleEnabled")),
      lastMessage_(std::make_shared<PropertyText>("LastConsoleMessage", "", messageLength)),
      sendMethod_(std::make_shared<SendConsoleMessageMethod>(this)),
      message_(std::make_unique<ConsoleMessage>()), output_(output)
{
    // Starts true, the same as lastSentEnabled_, so syncEnabled sends nothing until the property
    // is switched off.
    enabled_->setValue(true);
    addProperty(enabled_);
    addProperty(lastMessage_);
    addMethod(sendMethod_);
}

PbConsoleNode::~PbConsoleNode() = default;

void PbConsoleNode::sendText(const char* text)
{
    if (output_ == nullptr) {
        return;
    }
    ConsoleMessage message;
    message.set_content(text != nullptr ? text : "");
    output_->send(QxPbMessageType::Console, message);
}

void PbConsoleNode::syncEnabled()
{
    const bool enabled = enabled_->value();
    if (enabled == lastSentEnabled_.load()) {
        return;
    }
    // This is recorded before the output check, so with no output the change is marked as sent and
    // is not retried.
    lastSentEnabled_ = enabled;
    if (output_ == nullptr) {
        return;
    }
    ConsoleMessage message;
    message.set_content(" ");
    message.set_enable(enabled);
    output_->send(QxPbMessageType::Console, message);
}

bool PbConsoleNode::accept(uint32_t type, google::protobuf::MessageLite** message)
{
    // Only Console messages are taken. The parser then fills the node's own message_, which is
    // reused for every one of them.
    if (type != QxPbMessageType::Console) {
        return false;
    }
    *message = message_.get();
    return true;
}

void PbConsoleNode::received(google::protobuf::MessageLite* message, bool parsedOk)
{
    if (message != message_.get() || !parsedOk) {
        return;
    }
    lastMessage_->setValue(message_->content().c_str());
}

/*
 * Runs each SIS-compatible message through four steps on one thread: parsing, optional forwarding
 * to the redundancy handler, execution, and answer formatting. The generator then replaces the
 * message text with the error, or with the text, followed by CR LF.
 */
#include "protocols/sis/ExtronCommandProcessor.hpp"

#include "crosspoint/CpuRedundancyHandlerInterface.hpp"
#include "protocols/dispatch/ProtocolNotification.hpp"
#include "rooms/RoomNameNode.hpp"

void ExtronResponseGenerator::generate(ExtronProtocolMessage* message)
{
    text_.clear();
    if (message->hasError()) {
        text_ += message->getError();
    } else {
        text_ += message->text();
    }
    text_ += "\r\n";
    message->text() = text_;
}

void ExtronCommandProcessor::execute()
{
    auto* message = dynamic_cast<ExtronProtocolMessage*>(getCurrent());
    if (message != nullptr) {
        handle(message);
    }
}

void ExtronCommandProcessor::handle(ExtronProtocolMessage* message)
{
    parser_.parse(message);
    CpuRedundancyHandlerInterface* redundancy = getRedundancyHandler();
    // Only state-changing commands that resolve to a room are forwarded, and this happens before
    // execute, so a command is forwarded even when execute then refuses it on a locked room.
    if (isForwarding() && message->isStateChanging() && redundancy != nullptr) {
        if (RoomNameNode* room = message->findRoom()) {
            redundancy->forwardSisCommand(room->getName(), static_cast<const Command*>(message)->getText());
        }
    }
    message->execute();
    generator_.generate(message);
}

void formatExtronNotification(const ChangeEvent&, ProtocolNotification& notification)
{
    notification.setText("RECONFIG\r\n");
}

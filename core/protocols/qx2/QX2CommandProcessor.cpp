/*
 * Runs each QX2 request through parse, the optional redundancy forward, execute and answer
 * formatting. The answer always replaces the message text, even when parsing failed. The generator
 * wraps every answer line in parentheses and ends it with CR LF.
 */
#include "protocols/qx2/QX2CommandProcessor.hpp"

#include "crosspoint/CpuRedundancyHandlerInterface.hpp"
#include "protocols/qx2/Qx2ProtocolMessage.hpp"
#include "rooms/RoomNameNode.hpp"

void QX2ResponseGenerator::generate(Qx2ProtocolMessage* message)
{
    // The generator is reused for every message, so the previous answer is cleared first.
    text_.clear();
    auto line = [this](const String& body) {
        text_ += "(";
        text_ += body;
        text_ += ")\r\n";
    };
    if (message->hasError()) {
        line(message->getError());
    } else if (message->hasLines()) {
        for (const String& entry : message->getLines()) {
            line(entry);
        }
    } else {
        const String body = message->text();
        line(body);
    }
    // The message text now holds the formatted answer, for example "O03 I05" becomes "(O03
    // I05)\r\n".
    message->text() = text_;
}

void QX2CommandProcessor::execute()
{
    auto* message = dynamic_cast<Qx2ProtocolMessage*>(getCurrent());
    // Messages of any other type are ignored.
    if (message != nullptr) {
        handle(message);
    }
}

void QX2CommandProcessor::handle(Qx2ProtocolMessage* message)
{
    if (!parser_.parse(message)) {
        // A request that cannot be parsed gets an empty error, which is answered as "()\r\n".
        message->setError(String());
    } else {
        CpuRedundancyHandlerInterface* redundancy = getRedundancyHandler();
        if (isForwarding() && message->isStateChanging() && redundancy != nullptr) {
            if (RoomNameNode* room = message->findRoom()) {
                // The command's own text, braces included, is forwarded, not the parser's stripped
                // copy.
                redundancy->forwardQx2Command(room->getName(),
                                              static_cast<const Command*>(message)->getText());
            }
        }
        message->execute();
    }
    generator_.generate(message);
}

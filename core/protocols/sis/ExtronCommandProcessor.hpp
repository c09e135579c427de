#pragma once

#include "String/String.hpp"
#include "protocols/dispatch/CommandProcessor.hpp"
#include "protocols/sis/ExtronProtocolMessage.hpp"

class ChangeEvent;
class ProtocolNotification;

// The error or the answer text, then CR LF.
class ExtronResponseGenerator {
public:
    void generate(ExtronProtocolMessage* message);

private:
    String text_;
};

// The SIS-compatible worker "EXTRONP2-0".
class ExtronCommandProcessor : public CommandProcessor {
public:
    ExtronCommandProcessor() : CommandProcessor("EXTRONP2-0") {}
    ~ExtronCommandProcessor() override { stop(); }

    ProtocolType getProtocolType() const override { return ProtocolType::Extron; }
    // One message through parser, executor and generator, on the calling thread.
    void handle(ExtronProtocolMessage* message);

protected:
    void execute() override;

private:
    ExtronCommandParser parser_;
    ExtronResponseGenerator generator_;
};

// Every change pushed to an SIS client reads "RECONFIG".
void formatExtronNotification(const ChangeEvent& event, ProtocolNotification& notification);

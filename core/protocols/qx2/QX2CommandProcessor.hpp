#pragma once

#include "String/String.hpp"
#include "protocols/dispatch/CommandProcessor.hpp"
#include "protocols/qx2/QX2CommandParser.hpp"

class Qx2ProtocolMessage;

// Formats a QX2 answer: the error, each line, or the answer text, each as "(" text ")" CR LF.
class QX2ResponseGenerator {
public:
    void generate(Qx2ProtocolMessage* message);

private:
    String text_;
};

// The QX2 worker "QX2-0": parses, forwards state changes to the redundancy hook, executes and
// formats each request.
class QX2CommandProcessor : public CommandProcessor {
public:
    QX2CommandProcessor() : CommandProcessor("QX2-0") {}
    ~QX2CommandProcessor() override { stop(); }

    ProtocolType getProtocolType() const override { return ProtocolType::Qx2; }

    // One message through parser, executor and generator, on the calling thread.
    void handle(Qx2ProtocolMessage* message);

protected:
    void execute() override;

private:
    QX2CommandParser parser_;
    QX2ResponseGenerator generator_;
};

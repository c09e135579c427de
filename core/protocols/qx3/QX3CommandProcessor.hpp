#pragma once

#include "protocols/dispatch/CommandProcessor.hpp"
#include "protocols/qx3/QX3ResponseGenerator.hpp"
#include "protocols/qx3/Qx3CommandParser.hpp"

class ProtocolMessage;
class Qx3ProtocolMessage;

// The worker "QX3-0": runs QX3 requests one at a time on the node tree. For each request:
// parse, login gate, hand SET and CALL to the redundancy hook, run, build the answer.
// OPEN and CLOSE are recorded in the process-wide notification generator, which delivers
// the changes, and in this processor's own, from which a bare OPEN lists them; the
// coordinator has this one forget a client when the client unregisters.
class QX3CommandProcessor : public CommandProcessor {
public:
    static constexpr const char* threadName = "QX3-0";

    QX3CommandProcessor();
    ~QX3CommandProcessor() override;

    ProtocolType getProtocolType() const override { return ProtocolType::Qx3; }

    // The whole of one request, leaving the answer in the message; a message of another
    // protocol is left alone. What the worker runs for each request; on the worker only (or,
    // with the worker not started, on one thread of the caller's choosing).
    void executeMessage(ProtocolMessage* message);
    // A client that is logged in may do everything; one that is not may not SET or use SERVICE,
    // and may address only the root and the LOGIN and DEVICEINFO nodes.
    static bool isCommandAllowed(bool loggedIn, const Qx3ProtocolMessage& message);

protected:
    void execute() override;

private:
    bool isCommandAllowed() const;
    void forwardToRedundancy();
    void runCommand();
    void openOrClose();

    Qx3ProtocolMessage* message_ = nullptr; // the request being run; worker only
    Qx3CommandParser parser_;
    QX3ResponseGenerator generator_;
};

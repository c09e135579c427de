#pragma once

#include "protocols/dispatch/CommandProcessor.hpp"

// The debug protocol's worker "DEBUG-0": a register access waits for its card (a board port's
// card for its board's answer), so it runs here, never on a thread that serves other clients.
// There is one debug client at a time, so one worker is enough; it answers in order. Its
// requests come straight from the reader and it writes their answers itself: it waits for no
// request of another protocol.
class DebugCommandProcessor : public CommandProcessor {
public:
    DebugCommandProcessor() : CommandProcessor("DEBUG-0") {}
    ~DebugCommandProcessor() override { stop(); }

    ProtocolType getProtocolType() const override { return ProtocolType::Debug; }

protected:
    void execute() override;
};

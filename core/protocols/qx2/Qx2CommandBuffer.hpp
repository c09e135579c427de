#pragma once

#include <cstddef>

#include "String/String.hpp"
#include "protocols/dispatch/CommandBufferInterface.hpp"

// Cuts received text into braced commands: everything up to a "}" from the last "{" before it.
// Text outside braces is dropped. Also frames the debug protocol.
class Qx2CommandBuffer : public CommandBufferInterface {
public:
    // The longest command a request message keeps; the pending text never grows beyond it.
    static constexpr size_t maxPendingLength = 8191;

    explicit Qx2CommandBuffer(CommandHandlerInterface* handler);

    using CommandBufferInterface::append;
    void append(const char* bytes, size_t length) override;

    const String& getPending() const { return pending_; }

private:
    void appendPiece(const char* bytes, size_t length);
    void trimOverlong();

    String pending_;
    CommandHandlerInterface* handler_; // not owned
    // A "{" was dropped with an overlong command: its closing "}" gets a malformed command, so
    // the client still receives the protocol's error answer instead of silence.
    bool overlong_ = false;
    // Where the last NUL byte received stood in pending_ (it is not kept), or npos.
    size_t nulAt_ = String::npos;
};

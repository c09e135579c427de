#pragma once

#include "String/String.hpp"
#include "protocols/dispatch/CommandBufferInterface.hpp"

// Cuts SIS-compatible input into commands at the terminator characters; CR and LF are dropped.
// Without a terminator the pending text never grows beyond 20 characters: its oldest ten go.
// A command that held a NUL byte goes on as an empty command, answered as one not recognised.
class ExtronCommandBuffer : public CommandBufferInterface {
public:
    static constexpr size_t maxPending = 20;
    static constexpr size_t dropCount = 10;

    explicit ExtronCommandBuffer(CommandHandlerInterface* handler) : handler_(handler) {}

    using CommandBufferInterface::append;
    void append(const char* bytes, size_t length) override;
    static bool isTerminator(char c);
    const String& getPending() const { return pending_; }

private:
    String pending_;
    CommandHandlerInterface* handler_; // not owned
    // Where the last NUL byte received stood in pending_ (it is not kept), or npos.
    size_t nulAt_ = String::npos;
};

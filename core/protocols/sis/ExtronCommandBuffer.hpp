#pragma once

#include "String/String.hpp"
#include "protocols/dispatch/CommandBufferInterface.hpp"

// Cuts SIS-compatible input into commands at the terminator characters; CR and LF are dropped.
// Without a terminator the pending text never grows beyond 20 characters: its oldest ten go.
class ExtronCommandBuffer : public CommandBufferInterface {
public:
    static constexpr size_t maxPending = 20;
    static constexpr size_t dropCount = 10;

    explicit ExtronCommandBuffer(CommandHandlerInterface* handler) : handler_(handler) {}

    void append(const char* text) override;
    static bool isTerminator(char c);
    const String& getPending() const { return pending_; }

private:
    String pending_;
    CommandHandlerInterface* handler_; // not owned
};

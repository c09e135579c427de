#pragma once

#include "String/String.hpp"

// Takes one complete command from a framer; the protocol client is the one implementation.
class CommandHandlerInterface {
public:
    virtual ~CommandHandlerInterface() = default;
    virtual void handleCommand(const String& command) = 0;
};

// A framer: cuts the text read from a transport into commands. Each protocol has its own (QX3
// at LF, QX2 and the debug protocol in braces, the SIS-compatible protocol at its terminator
// characters); the client owns it and is its handler.
class CommandBufferInterface {
public:
    virtual ~CommandBufferInterface() = default;
    // text is NUL-terminated. Keeps an unfinished command for the next call and calls the
    // handler once per complete command, in arrival order.
    virtual void append(const char* text) = 0;
};

#pragma once

#include <cstddef>
#include <cstring>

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
    // length bytes as read, NUL bytes included. Keeps an unfinished command for the next call
    // and calls the handler once per complete command, in arrival order. A command holding a
    // NUL byte goes on in a form the protocol's parser refuses, so it is answered as any
    // command that cannot be parsed, and the bytes after the NUL never leak into another one.
    virtual void append(const char* bytes, size_t length) = 0;
    // A NUL-terminated text.
    void append(const char* text)
    {
        if (text != nullptr) {
            append(text, std::strlen(text));
        }
    }
};

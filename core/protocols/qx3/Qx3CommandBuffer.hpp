#pragma once

#include <cstddef>

#include "String/String.hpp"
#include "protocols/dispatch/Command.hpp"
#include "protocols/dispatch/CommandBufferInterface.hpp"

// Cuts a QX3 client's byte stream into request lines at LF. Each complete line goes to the
// handler with its LF (and a CR before it, if any); empty lines too. Used only on the client's
// reading thread.
//
// A line is held until its LF arrives, but never more than lineLimit characters of it: a peer
// that never sends LF must not grow the buffer without end. The rest of an overlong line is
// dropped, and when its LF arrives the handler gets the held lineLimit characters, which is
// more than a protocol message keeps: the message is left without its line end, and the
// parser answers it "Syntax error". A line holding a NUL byte is held up to the NUL and goes
// on without its line end at its LF: "Syntax error" too.
class Qx3CommandBuffer : public CommandBufferInterface {
public:
    // One character more than a request may have.
    static constexpr size_t lineLimit = Command::maxLength + 1;

    // handler is not owned (the client owning this framer).
    explicit Qx3CommandBuffer(CommandHandlerInterface* handler);

    using CommandBufferInterface::append;
    void append(const char* bytes, size_t length) override;

    // The start of the line not completed yet.
    const String& pending() const { return pending_; }

private:
    void hold(const char* text, size_t length);

    CommandHandlerInterface* handler_;
    String pending_;
    bool holdsNul_ = false; // the line being held has a NUL byte
};

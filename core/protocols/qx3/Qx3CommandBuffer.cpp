#include "protocols/qx3/Qx3CommandBuffer.hpp"

#include <algorithm>
#include <cstring>

namespace {

// Lines are short; the buffer's steps need not be.
constexpr uint16_t kGrowthStep = 256;

} // namespace

Qx3CommandBuffer::Qx3CommandBuffer(CommandHandlerInterface* handler)
    : handler_(handler), pending_("", kGrowthStep)
{
}

void Qx3CommandBuffer::append(const char* bytes, size_t length)
{
    if (bytes == nullptr) {
        return;
    }
    const char* piece = bytes;
    const char* const end = bytes + length;
    while (piece < end) {
        const auto* lineEnd =
            static_cast<const char*>(std::memchr(piece, '\n', static_cast<size_t>(end - piece)));
        if (lineEnd == nullptr) {
            hold(piece, static_cast<size_t>(end - piece));
            return;
        }
        hold(piece, static_cast<size_t>(lineEnd - piece) + 1);
        if (handler_ != nullptr) {
            handler_->handleCommand(pending_);
        }
        pending_.clear();
        holdsNul_ = false;
        piece = lineEnd + 1;
    }
}

void Qx3CommandBuffer::hold(const char* text, size_t length)
{
    if (holdsNul_) {
        return;
    }
    // A line holding a NUL keeps only what came before it, without its line end: the parser
    // answers it "Syntax error".
    const auto* nul = static_cast<const char*>(std::memchr(text, '\0', length));
    if (nul != nullptr) {
        length = static_cast<size_t>(nul - text);
        holdsNul_ = true;
    }
    const size_t room = lineLimit - std::min(pending_.length(), lineLimit);
    pending_.append(text, std::min(length, room));
}

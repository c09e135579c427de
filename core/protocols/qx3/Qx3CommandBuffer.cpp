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

void Qx3CommandBuffer::append(const char* text)
{
    if (text == nullptr) {
        return;
    }
    const char* piece = text;
    while (*piece != '\0') {
        const char* lineEnd = std::strchr(piece, '\n');
        if (lineEnd == nullptr) {
            hold(piece, std::strlen(piece));
            return;
        }
        hold(piece, static_cast<size_t>(lineEnd - piece) + 1);
        if (handler_ != nullptr) {
            handler_->handleCommand(pending_);
        }
        pending_.clear();
        piece = lineEnd + 1;
    }
}

void Qx3CommandBuffer::hold(const char* text, size_t length)
{
    const size_t room = lineLimit - std::min(pending_.length(), lineLimit);
    pending_.append(text, std::min(length, room));
}

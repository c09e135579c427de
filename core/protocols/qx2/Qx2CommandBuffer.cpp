#include "protocols/qx2/Qx2CommandBuffer.hpp"

#include <vector>

#include "String/TextRoutines.hpp"

Qx2CommandBuffer::Qx2CommandBuffer(CommandHandlerInterface* handler) : handler_(handler)
{
}

void Qx2CommandBuffer::append(const char* text)
{
    if (text == nullptr) {
        return;
    }
    String input(text);
    std::vector<String> pieces = splitString(input, '}', true);
    for (const String& piece : pieces) {
        appendPiece(piece);
    }
}

void Qx2CommandBuffer::appendPiece(const String& piece)
{
    pending_ += piece;
    trimOverlong();
    if (pending_.length() == 0 || pending_[pending_.length() - 1] != '}') {
        return;
    }
    const size_t open = pending_.findLast('{');
    if (open != String::npos) {
        const String command = pending_.substring(open);
        pending_.clear();
        overlong_ = false;
        if (handler_ != nullptr) {
            handler_->handleCommand(command);
        }
        return;
    }
    pending_.clear();
    if (overlong_) {
        overlong_ = false;
        if (handler_ != nullptr) {
            handler_->handleCommand(String("{"));
        }
    }
}

void Qx2CommandBuffer::trimOverlong()
{
    if (pending_.length() <= maxPendingLength) {
        return;
    }
    // Only the text from the last "{" can still become a command.
    const size_t open = pending_.findLast('{');
    if (open != String::npos && pending_.length() - open <= maxPendingLength) {
        pending_ = pending_.substring(open);
        overlong_ = false;
        return;
    }
    if (open != String::npos) {
        overlong_ = true;
    }
    const bool closed = pending_[pending_.length() - 1] == '}';
    pending_.clear();
    if (closed) {
        // The overlong command ends right here.
        pending_ = "}";
    }
}

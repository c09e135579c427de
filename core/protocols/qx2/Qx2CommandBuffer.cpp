#include "protocols/qx2/Qx2CommandBuffer.hpp"

#include <cstring>

Qx2CommandBuffer::Qx2CommandBuffer(CommandHandlerInterface* handler) : handler_(handler)
{
}

void Qx2CommandBuffer::append(const char* bytes, size_t length)
{
    if (bytes == nullptr) {
        return;
    }
    const char* piece = bytes;
    const char* const end = bytes + length;
    while (piece < end) {
        const auto* close =
            static_cast<const char*>(std::memchr(piece, '}', static_cast<size_t>(end - piece)));
        const char* pieceEnd = close != nullptr ? close + 1 : end;
        appendPiece(piece, static_cast<size_t>(pieceEnd - piece));
        piece = pieceEnd;
    }
}

void Qx2CommandBuffer::appendPiece(const char* bytes, size_t length)
{
    // NUL bytes are not kept; where the last one stood is.
    for (const char* nul; (nul = static_cast<const char*>(std::memchr(bytes, '\0', length))) != nullptr;) {
        pending_.append(bytes, static_cast<size_t>(nul - bytes));
        nulAt_ = pending_.length();
        length -= static_cast<size_t>(nul - bytes) + 1;
        bytes = nul + 1;
    }
    pending_.append(bytes, length);
    trimOverlong();
    if (pending_.length() == 0 || pending_[pending_.length() - 1] != '}') {
        return;
    }
    const size_t open = pending_.findLast('{');
    if (open != String::npos) {
        // A NUL behind the "{" was part of the command: it goes on as "{", which answers as
        // a command that cannot be parsed.
        const String command =
            nulAt_ != String::npos && nulAt_ > open ? String("{") : pending_.substring(open);
        pending_.clear();
        nulAt_ = String::npos;
        overlong_ = false;
        if (handler_ != nullptr) {
            handler_->handleCommand(command);
        }
        return;
    }
    pending_.clear();
    nulAt_ = String::npos;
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
        nulAt_ = nulAt_ != String::npos && nulAt_ > open ? nulAt_ - open : String::npos;
        overlong_ = false;
        return;
    }
    if (open != String::npos) {
        overlong_ = true;
    }
    const bool closed = pending_[pending_.length() - 1] == '}';
    pending_.clear();
    nulAt_ = String::npos;
    if (closed) {
        // The overlong command ends right here.
        pending_ = "}";
    }
}

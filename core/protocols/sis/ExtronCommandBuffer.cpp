#include "protocols/sis/ExtronCommandBuffer.hpp"

#include <cctype>
#include <cstring>

bool ExtronCommandBuffer::isTerminator(char c)
{
    const char upper = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return upper != '\0' && strchr("B%&!,.IQNM}", upper) != nullptr;
}

void ExtronCommandBuffer::append(const char* bytes, size_t length)
{
    if (bytes == nullptr) {
        return;
    }
    for (const char* c = bytes; c < bytes + length; ++c) {
        if (*c == '\r' || *c == '\n') {
            continue;
        }
        if (*c == '\0') {
            // Not kept; the command it falls into goes on empty, which no rule matches.
            nulAt_ = pending_.length();
            continue;
        }
        pending_.append(*c);
        if (isTerminator(*c)) {
            const String command = nulAt_ != String::npos ? String() : pending_;
            pending_.clear();
            nulAt_ = String::npos;
            if (handler_ != nullptr) {
                handler_->handleCommand(command);
            }
        }
        if (pending_.length() > maxPending) {
            pending_ = pending_.substring(dropCount);
            // A NUL before the characters kept went with the dropped ones.
            nulAt_ = nulAt_ != String::npos && nulAt_ > dropCount ? nulAt_ - dropCount : String::npos;
        }
    }
}

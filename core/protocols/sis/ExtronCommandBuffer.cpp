#include "protocols/sis/ExtronCommandBuffer.hpp"

#include <cctype>
#include <cstring>

bool ExtronCommandBuffer::isTerminator(char c)
{
    const char upper = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return upper != '\0' && strchr("B%&!,.IQNM}", upper) != nullptr;
}

void ExtronCommandBuffer::append(const char* text)
{
    if (text == nullptr) {
        return;
    }
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\r' || *c == '\n') {
            continue;
        }
        pending_.append(*c);
        if (isTerminator(*c)) {
            const String command = pending_;
            pending_.clear();
            if (handler_ != nullptr) {
                handler_->handleCommand(command);
            }
        }
        if (pending_.length() > maxPending) {
            pending_ = pending_.substring(dropCount);
        }
    }
}

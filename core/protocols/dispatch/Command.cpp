#include "protocols/dispatch/Command.hpp"

#include <cstring>

Command::Command(const char* text, ProtocolClient* client) : client_(client)
{
    const char* source = text != nullptr ? text : "";
    const size_t length = strnlen(source, maxLength);
    std::memcpy(text_, source, length);
    text_[length] = '\0';
}

Command::~Command() = default;

/*
 * Copies a request's text into a new message, within the object when short.
 */
#include "protocols/dispatch/Command.hpp"

#include <cstring>

Command::Command(const char* text, ProtocolClient* client) : text_(inline_), client_(client)
{
    const char* source = text != nullptr ? text : "";
    const size_t length = strnlen(source, maxLength);
    // Example: 200 characters exceed the 127 inline ones, so one 201-byte heap block holds them.
    if (length > inlineLength) {
        long_ = std::make_unique_for_overwrite<char[]>(length + 1);
        text_ = long_.get();
    }
    std::memcpy(text_, source, length);
    text_[length] = '\0';
}

Command::~Command() = default;

#pragma once

#include <cstddef>
#include <memory>

class ProtocolClient;

// The request half of a protocol message: the text as the client sent it, and who sent it.
// Abstract: only the protocols' message classes are made.
class Command {
public:
    // A longer request is cut to its first maxLength characters without an error.
    static constexpr size_t maxLength = 8191;

    Command(const char* text, ProtocolClient* client);
    virtual ~Command() = 0;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    // Modifiable: parsers cut line ends in place (never lengthen it). Always terminated within
    // maxLength + 1 bytes.
    char* getText() { return text_; }
    const char* getText() const { return text_; }
    // Not owned.
    ProtocolClient* getClient() const { return client_; }

private:
    // Most requests are short lines: they live in the object, so a message is one allocation
    // of a few hundred bytes rather than one the size of the longest request.
    static constexpr size_t inlineLength = 127;

    char inline_[inlineLength + 1];
    std::unique_ptr<char[]> long_; // the text when longer than inlineLength
    char* text_;
    ProtocolClient* const client_;
};

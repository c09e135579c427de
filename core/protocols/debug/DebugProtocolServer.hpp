#pragma once

#include <cstdint>

#include "String/String.hpp"

class DebugProtocolBoard;

// Answers one debug-protocol command in braces with items in parentheses, no line end. One per
// client, used on the debug protocol's worker; keeps nothing between requests.
class DebugProtocolServer {
public:
    // Register reads stop at the end of the 8-bit register space: a read never wraps round to
    // register 0 again.
    static constexpr uint32_t registerSpace = 256;
    // A write passes its byte count to the card in 8 bits.
    static constexpr uint32_t maxWriteLength = 255;
    static constexpr uint32_t readChunk = 128;

    DebugProtocolServer() = default;

    String handleRequest(const String& text);

private:
    void ping();
    void identify(DebugProtocolBoard* board);
    void listSlots(DebugProtocolBoard* board);
    void firmware();
    void listChips(DebugProtocolBoard* board);
    void readRegisters(DebugProtocolBoard* board);
    void writeRegisters(DebugProtocolBoard* board);
    void item(const char* text);

    String input_;
    String output_;
    int request_ = 0;
};

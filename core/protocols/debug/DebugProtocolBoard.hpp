#pragma once

#include <cstdint>

#include "protocols/debug/DebugProtocolCard.hpp"

// The whole device as a set of numbered cards. The application registers itself as the one
// board before any protocol server starts.
class DebugProtocolBoard : public DebugProtocolCard {
public:
    using DebugProtocolCard::getChipName;
    using DebugProtocolCard::readRegisters;
    using DebugProtocolCard::writeRegisters;

    // The device's family name.
    virtual const char* getBoardName() = 0;
    // Null after the last card.
    virtual const char* getCardName(uint8_t card) = 0;
    virtual const char* getCardName(int card) { return getCardName(static_cast<uint8_t>(card)); }

    // Not owned; null (the start) until the application registers.
    static void setBoard(DebugProtocolBoard* board);
    static DebugProtocolBoard* getBoard();
};

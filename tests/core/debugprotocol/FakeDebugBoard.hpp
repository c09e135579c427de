/*
 * A fake debug-protocol board: three named cards, two chips answered only on card 0, and a single
 * 256-byte register array shared by every card and chip, with each register holding its own index.
 * Reads and writes are recorded in call order. failReadAt, shortRead and writeSucceeds script
 * failures, and cardQueries counts card-name lookups.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocols/debug/DebugProtocolBoard.hpp"

// A board with named cards and chips whose registers are a scripted array per chip, recording
// every call the debug protocol makes.
class FakeDebugBoard : public DebugProtocolBoard {
public:
    struct ReadCall {
        uint8_t card, chip, address, reg, length;
    };
    struct WriteCall {
        uint8_t card, chip, address, reg;
        std::vector<uint8_t> data;
    };

    std::vector<std::string> cards{"DI2-8r8-ADUR", "ZI2-ZIVI1", "IN-1"};
    std::vector<std::string> chips{"XP0", "XP1"};
    uint8_t registers[256] = {};
    // Compared with the index of the current call, taken after it has been recorded.
    int failReadAt = -1; // the 0-based read call that answers 0
    int shortRead = -1;  // when >= 0, each read returns this many bytes
    bool writeSucceeds = true;
    int cardQueries = 0;
    std::vector<ReadCall> reads;
    std::vector<WriteCall> writes;

    FakeDebugBoard()
    {
        for (int i = 0; i < 256; ++i) {
            registers[i] = static_cast<uint8_t>(i);
        }
    }

    using DebugProtocolBoard::getCardName;
    using DebugProtocolBoard::getChipName;
    using DebugProtocolBoard::readRegisters;
    using DebugProtocolBoard::writeRegisters;

    const char* getBoardName() override { return "ZR2"; }
    const char* getCardName(uint8_t card) override
    {
        ++cardQueries;
        // Past the list it returns nullptr, and each query is counted even then.
        return card < cards.size() ? cards[card].c_str() : nullptr;
    }
    const char* getChipName(uint8_t card, uint8_t chip) override
    {
        return card == 0 && chip < chips.size() ? chips[chip].c_str() : nullptr;
    }
    uint8_t readRegisters(uint8_t card, uint8_t chip, uint8_t address, uint8_t reg, uint8_t length,
                          uint8_t* buffer) override
    {
        reads.push_back({card, chip, address, reg, length});
        // The call is recorded even when it is the one made to fail.
        if (failReadAt == static_cast<int>(reads.size()) - 1) {
            return 0;
        }
        // shortRead replaces the requested length, whether smaller or larger.
        const int count = shortRead >= 0 ? shortRead : length;
        for (int i = 0; i < count; ++i) {
            // The index wraps through uint8_t: register 255 plus 1 reads register 0.
            buffer[i] = registers[static_cast<uint8_t>(reg + i)];
        }
        return static_cast<uint8_t>(count);
    }
    bool writeRegisters(uint8_t card, uint8_t chip, uint8_t address, uint8_t reg, uint8_t length,
                        const uint8_t* data) override
    {
        // Copies length bytes, so a later change to the caller's buffer does not alter the record.
        writes.push_back({card, chip, address, reg, std::vector<uint8_t>(data, data + length)});
        return writeSucceeds;
    }
};

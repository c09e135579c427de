/*
 * Hands the whole input to the debug protocol server as one text request, with a board that names
 * three cards and four chips per card and answers every register read and write, so requests run
 * to the end.
 */
#include <cstddef>
#include <cstdint>
#include <string>

#include "protocols/debug/DebugProtocolBoard.hpp"
#include "protocols/debug/DebugProtocolServer.hpp"

namespace {

// Answers every chip and register, so reads and writes run to the end.
class EchoBoard : public DebugProtocolBoard {
public:
    const char* getBoardName() override { return "ZR2"; }
    const char* getCardName(uint8_t card) override { return card < 3 ? "CARD" : nullptr; }
    const char* getChipName(uint8_t, uint8_t chip) override { return chip < 4 ? "CHIP" : nullptr; }
    uint8_t readRegisters(uint8_t, uint8_t, uint8_t, uint8_t reg, uint8_t length, uint8_t* buffer) override
    {
        for (uint8_t i = 0; i < length; ++i) {
            // Each byte is its register number plus offset, wrapping at 256: reg 250 with length
            // 10 gives 250 to 255, then 0 to 3.
            buffer[i] = static_cast<uint8_t>(reg + i);
        }
        return length;
    }
    bool writeRegisters(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, const uint8_t*) override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Static, so the board given to setBoard outlives each run.
    static EchoBoard board;
    DebugProtocolBoard::setBoard(&board);
    DebugProtocolServer server;
    // The copy into std::string adds the terminating zero that the raw fuzz bytes lack, before
    // they go on as a C string.
    const std::string text(reinterpret_cast<const char*>(data), size);
    server.handleRequest(String(text.c_str()));
    return 0;
}

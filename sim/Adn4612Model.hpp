#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "FakeSpiAdapter.hpp"

// One 12x12 crosspoint chip on an SPI channel: 256 byte registers behind the command bytes
// 0x02 (write) and 0x03 (read), then the register, then data bytes with the register advancing.
//
// What the registers do:
//   0x00       a write with bit 0 set resets every other register (the value stays)
//   0x02/0x03  transmitter enables 0-7 / 8-11
//   0x86/0x96  receiver enables 0-5 / 6-11
//   0x8C/0x9C  receiver status, read only: bit set = no signal on that receiver, bits 6-7 junk
//   0xB0-0xB5  switch map 0 (transmitter t in the low nibble of 0xB0 + t/2 for even t, high for
//              odd); it becomes the active routing on a write of 1 to 0xDF (which reads 0) or
//              on latch(), the update line's rising edge
// A message in another SPI mode than 3, or clocked faster than 2.5 MHz, is garbled: it changes
// nothing and reads 0xFF. Safe to drive from a test thread while the adapter calls it.
class Adn4612Model : public SpiTargetModel {
public:
    static constexpr uint32_t requiredMode = 3;
    static constexpr uint32_t maxClockHz = 2500000;
    static constexpr unsigned portCount = 12;

    struct Write {
        uint8_t reg;
        uint8_t value;
        bool operator==(const Write&) const = default;
    };

    Adn4612Model();

    void select() override;
    void exchange(const uint8_t* tx, uint8_t* rx, size_t length, const SpiWireSegment& segment) override;
    void deselect() override;

    // The update line's edge: map 0 becomes the active routing.
    void latch();

    // The receiver feeding transmitter t in the active routing (0-11).
    unsigned activeInput(unsigned transmitter) const;
    // The same, or -1 while the transmitter is disabled.
    int route(unsigned transmitter) const;
    bool transmitterEnabled(unsigned transmitter) const;
    bool receiverEnabled(unsigned receiver) const;
    // Whether a source drives receiver r (sets or clears its status bit).
    void setSignal(unsigned receiver, bool present);
    // Bits 6-7 of both status registers.
    void setStatusJunk(uint8_t bits);

    uint8_t peek(uint8_t reg) const;
    void poke(uint8_t reg, uint8_t value);
    // The next count data writes to reg change nothing (a write the chip did not take).
    void dropWrites(uint8_t reg, unsigned count);

    // Data writes that reached a register (dropped ones too), oldest first.
    std::vector<Write> writes() const;
    unsigned latchCount() const;
    unsigned garbledMessages() const;
    void clearHistory();

private:
    uint8_t readLocked(uint8_t reg) const;
    void writeLocked(uint8_t reg, uint8_t value);
    void latchLocked();
    void resetLocked();

    mutable std::mutex mutex_;
    uint8_t registers_[256] = {};
    uint8_t active_[portCount] = {}; // receiver per transmitter
    uint16_t noSignal_ = 0x0FFF;     // bit r: no source on receiver r
    uint8_t junk_ = 0xC0;
    std::map<uint8_t, unsigned> dropped_;
    std::vector<Write> writes_;
    unsigned latches_ = 0;
    unsigned garbled_ = 0;
    // The message in progress.
    size_t position_ = 0;
    uint8_t command_ = 0;
    uint8_t pointer_ = 0;
    bool badMessage_ = false;
};

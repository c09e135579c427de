#pragma once

#include <cstdint>

#include "Lock/Lock.hpp"
#include "hardware/adn4612/Adn4612RegisterAccessInterface.hpp"
#include "protocols/debug/DebugProtocolCard.hpp"

class Log;

// Start-up settings of one transmitter: eight entries of (enable, signed level, 2-bit mode).
struct Adn4612TransmitterSettings {
    struct Entry {
        uint8_t enable; // non-zero: on
        int8_t level;
        uint8_t mode;
    };
    Entry entries[8];
};

// Register driver of one 12x12 crosspoint chip (receivers r and transmitters t 0-11, switch
// maps m 0-3). Failures are logged at level 3 under "HW" and answered false.
//
// Commands, the crosspoint's timer, the node's soft reset and the debug protocol reach one
// chip from different threads; every read-modify-write and verified write runs under the
// driver's lock, so two changes of one register cannot cost each other their bit.
// Lock order: this lock, then the SPI multiplexer's, then the controller's.
class Adn4612Driver : public DebugProtocolCard {
public:
    static constexpr uint8_t portCount = 12;
    static constexpr uint8_t mapCount = 4;

    static constexpr uint8_t regSoftReset = 0x00;
    static constexpr uint8_t regTransmitterEnable = 0x02; // 0-7; 0x03 holds 8-11
    static constexpr uint8_t regInvertMaskA = 0x08;       // bits 0-7; 0x09 bits 8-11
    static constexpr uint8_t regInvertMaskB = 0x0A;       // bits 0-7; 0x0B bits 8-11
    static constexpr uint8_t regTransmitterBase = 0x20;   // 8 registers per transmitter
    static constexpr uint8_t regReceiverBankLow = 0x80;   // receivers 0-5
    static constexpr uint8_t regReceiverBankHigh = 0x90;  // receivers 6-11
    static constexpr uint8_t bankEnable = 6;              // offsets within a receiver bank
    static constexpr uint8_t bankFlag = 7;
    static constexpr uint8_t bankStatus = 0x0C;
    static constexpr uint8_t regSwitchMapBase = 0xB0; // 8 registers per map
    static constexpr uint8_t regUpdate = 0xDF;

    // access: not owned, outlives the driver. log: null is the core log.
    explicit Adn4612Driver(Adn4612RegisterAccessInterface* access, Log* log = nullptr);
    ~Adn4612Driver() override = default;
    Adn4612Driver(const Adn4612Driver&) = delete;
    Adn4612Driver& operator=(const Adn4612Driver&) = delete;

    // "ADN4612" whatever the numbers.
    const char* getChipName(uint8_t card, uint8_t chip) override;
    // Plain register access for the debug protocol: count on success, 0 (false) on failure.
    uint8_t readRegisters(uint8_t card, uint8_t chip, uint8_t page, uint8_t reg, uint8_t count,
                          uint8_t* buffer) override;
    bool writeRegisters(uint8_t card, uint8_t chip, uint8_t page, uint8_t reg, uint8_t count,
                        const uint8_t* data) override;
    using DebugProtocolCard::getChipName;
    using DebugProtocolCard::readRegisters;
    using DebugProtocolCard::writeRegisters;

    // Writes 1 or 0 to the reset register; unverified, the result is not reported.
    void setSoftReset(bool on);
    bool enableReceiver(uint8_t receiver, bool on);
    bool enableTransmitter(uint8_t transmitter, bool on);
    // Routes input (a receiver) to output (a transmitter) in map m; effective at the next
    // update strobe. Out of range: false without a message.
    bool writeSwitchMap(uint8_t map, uint8_t input, uint8_t output);
    // Makes the chip apply map 0; unverified, the result is not reported.
    void strobeUpdate();
    // Bit r = receiver r's status bit (set: no signal); a register that cannot be read counts
    // as no bit set. Reports nothing.
    uint16_t readStatusWord();
    // True when receiver r's status bit is clear (a failed read counts as clear).
    bool readStatusBit(uint8_t receiver);

    bool initTransmitter(uint8_t transmitter, const Adn4612TransmitterSettings& settings);
    bool initReceiver(uint8_t receiver, bool enable, bool flag, uint8_t high, uint8_t low);
    bool setInputInvertMaskA(uint16_t mask);
    bool setInputInvertMaskB(uint16_t mask);

    // One line of a register override: the masked bits of value into reg, read and written
    // back plainly (no verification), under the driver's lock.
    bool overrideRegister(uint8_t reg, uint8_t mask, uint8_t value);

    // The 4-bit code of a transmitter level: 0 for 0, else |v| / 2 - 1 with bit 3 for a
    // negative level, cut to four bits.
    static uint8_t levelCode(int8_t level);

private:
    bool setInvertMask(uint8_t reg, uint16_t mask);
    bool setBankBit(uint8_t reg, uint8_t bit, bool on);

    Adn4612RegisterAccessInterface* const access_;
    Log* const log_;
    RecursiveMutex lock_;
};

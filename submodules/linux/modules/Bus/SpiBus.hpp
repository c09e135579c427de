#pragma once

#include <cstdint>

#include "ErrorCode/ErrorCode.hpp"

class Gpio;

// One segment of an SPI transaction, filled by the caller.
struct SpiTransferRecord {
    // flags bit 0, read from the first record only: leave an external chip-select line
    // asserted after the call, so the next transfer continues the same device transaction.
    static constexpr uint8_t KeepChipSelect = 0x01;
    // flags bit 1: the transmit buffer holds a single word, sent repeatedly for length bytes.
    static constexpr uint8_t SingleWordTx = 0x02;

    uint8_t* rxBuffer;       // null: received bytes are dropped
    const uint8_t* txBuffer; // null: zeros are sent
    uint32_t length;         // bytes
    uint32_t clock;          // Hz; 0 = the chip-select configuration's clock
    uint8_t bitsPerWord;
    uint8_t flags;
};

// Per-device SPI settings passed with every transfer; owned by whoever built the device.
struct SpiChipSelectConfig {
    static constexpr uint8_t ModeCpha = 0x01;
    static constexpr uint8_t ModeCpol = 0x02;
    static constexpr uint8_t ModeLsbFirst = 0x04;

    Gpio* chipSelect; // null: the controller's own chip select; not owned
    uint32_t clock;   // Hz, where a record's clock is 0
    uint8_t mode;
};

// An SPI bus as the device drivers see it. Codes added to a failed ErrorCode:
// 1 the transfer failed, 2 mode, word size or clock not accepted.
class SpiBus {
public:
    virtual ~SpiBus();

    // The bus lock, recursive; hold it across a multi-transfer sequence (a command and its
    // answer). Each transfer also takes it. Lock order: device driver lock, then bus lock.
    virtual void lock() = 0;
    virtual void unlock() = 0;
    // All records go out in one chip-select window. count 0 does nothing and succeeds.
    virtual ErrorCode transfer(const SpiTransferRecord* records, uint32_t count,
                               const SpiChipSelectConfig* config) = 0;
};

#pragma once

#include <cstddef>
#include <cstdint>

#include "Bus/SpiBus.hpp"
#include "Bus/SpiDevice.hpp"
#include "ErrorCode/ErrorCode.hpp"

class BootClock;

// The host side of an STM32 system-memory bootloader on SPI: sync, command frames with their
// complement, ACK/NACK reads (polled where the flash is busy) and XOR checksums. It talks to
// whatever the bus reaches; its owner selects the board. Counts are items minus one, so one
// count byte covers 1 to 256 items.
//
// Codes: 1 NACK, 3 the polled wait ran out, 4 the page list does not fit one frame, 5 a sync or
// ACK read answered with something unexpected; an SPI failure is the bus's code with 2 pushed.
// Nothing is logged here. No lock of its own: each exchange locks the bus.
class Stm32SpiBootloaderClient {
public:
    static constexpr uint32_t clockHz = 8000000;
    static constexpr size_t bufferSize = 258;
    static constexpr uint8_t ackByte = 0x79;
    static constexpr uint8_t nackByte = 0x1F;
    static constexpr uint8_t syncByte = 0x5A;
    static constexpr uint8_t syncAnswer = 0xA5;
    static constexpr uint32_t pollPauseMs = 5;

    static constexpr uint32_t Nack = 1;
    static constexpr uint32_t SpiFailure = 2;
    static constexpr uint32_t TimedOut = 3;
    static constexpr uint32_t ListTooLong = 4;
    static constexpr uint32_t Unexpected = 5;

    // bus: not owned, outlives the client. clock: the pauses and poll waits (null: the
    // process's BootClock).
    explicit Stm32SpiBootloaderClient(SpiBus* bus, BootClock* clock = nullptr);
    virtual ~Stm32SpiBootloaderClient() = default;
    Stm32SpiBootloaderClient(const Stm32SpiBootloaderClient&) = delete;
    Stm32SpiBootloaderClient& operator=(const Stm32SpiBootloaderClient&) = delete;

    ErrorCode connect();
    ErrorCode getVersion(uint8_t& version);
    ErrorCode getId(uint16_t& productId);
    // buffer: countMinusOne + 1 bytes.
    ErrorCode readMemory(uint32_t address, uint8_t countMinusOne, uint8_t* buffer);
    // data: countMinusOne + 1 bytes.
    ErrorCode writeMemory(uint32_t address, uint8_t countMinusOne, const uint8_t* data);
    // At most 128 pages (code 4 before any traffic beyond that).
    ErrorCode erasePages(const uint16_t* pages, uint16_t countMinusOne);
    // 0xFFFF erases the whole flash.
    ErrorCode specialErase(uint16_t code);
    ErrorCode writeProtect(const uint8_t* sectors, uint8_t countMinusOne);
    ErrorCode writeUnprotect();
    ErrorCode readoutProtect();
    ErrorCode readoutUnprotect();

private:
    ErrorCode sync();
    // One 3-byte ACK read: 0 ACK, 1 NACK, 5 anything else; SPI failures with 2 pushed.
    ErrorCode readAck();
    // Polls every 5 ms for budgetMs x 2 / 5 polls; ends at the first ACK or NACK.
    ErrorCode waitAck(uint32_t budgetMs);
    // Frame start, code and complement, then one ACK read.
    ErrorCode command(uint8_t code);
    ErrorCode sendAddress(uint32_t address);
    // tx_ holds length bytes to send.
    ErrorCode send(uint32_t length);
    // Receives length bytes into rx_ while sending zeros.
    ErrorCode receive(uint32_t length);
    // A command whose answer is length bytes into rx_, before its closing ACK.
    ErrorCode query(uint8_t code, uint32_t length);
    void clear();
    void pauseMs(uint32_t ms);

    SpiChipSelectConfig config_;
    SpiDevice device_;
    uint8_t tx_[bufferSize];
    uint8_t rx_[bufferSize];
    BootClock* clock_;
};

#pragma once

#include <cstdint>

#include "ErrorCode/ErrorCode.hpp"

class SpiDevice;

// Byte registers of one M21x48 chip, addressed by an 8-bit number on the current page.
// Codes of its own: 1 a read-modify-write whose read failed, or a verified write that never
// read back; others come from the bus.
class M21x48RegisterAccessInterface {
public:
    static constexpr uint32_t ReadFailed = 1;
    static constexpr uint32_t VerifyFailed = 1;
    static constexpr uint32_t VerifyAttempts = 5;

    virtual ~M21x48RegisterAccessInterface() = default;

    // Nothing is written when the read fails.
    virtual ErrorCode modifyRegister(uint8_t reg, uint8_t mask, uint8_t value);
    ErrorCode setBits(uint8_t reg, uint8_t bits) { return modifyRegister(reg, bits, bits); }
    ErrorCode clearBits(uint8_t reg, uint8_t bits) { return modifyRegister(reg, bits, 0); }

    virtual ErrorCode readRegister(uint8_t reg, uint8_t& value) = 0;
    // count consecutive registers from reg upward.
    virtual ErrorCode readRegisters(uint8_t reg, uint8_t* buffer, uint32_t count) = 0;
    virtual ErrorCode writeRegister(uint8_t reg, uint8_t value) = 0;
    // Writes and reads back, up to VerifyAttempts times.
    virtual ErrorCode writeRegisterVerified(uint8_t reg, uint8_t value) = 0;
    virtual ErrorCode writeRegisters(uint8_t reg, const uint8_t* data, uint32_t count) = 0;
};

// The chip's serial framing: a 2-bit command (11 read, 10 write) and the 8-bit address,
// followed by the data bits back to back; a read answers one bit late. After every access one
// byte is clocked on the companion device, which the chip needs to finish the access; the
// primary device's bus stays locked over both.
class M21x48SpiRegisterAccess : public M21x48RegisterAccessInterface {
public:
    // The frame buffers are 512 bytes: two header bytes and at most this many data bytes.
    static constexpr uint32_t MaxCount = 510;
    static constexpr uint32_t TooLong = 2;

    // Neither device is owned; both outlive the access.
    M21x48SpiRegisterAccess(SpiDevice* primary, SpiDevice* companion);

    ErrorCode readRegister(uint8_t reg, uint8_t& value) override;
    ErrorCode readRegisters(uint8_t reg, uint8_t* buffer, uint32_t count) override;
    ErrorCode writeRegister(uint8_t reg, uint8_t value) override;
    ErrorCode writeRegisterVerified(uint8_t reg, uint8_t value) override;
    ErrorCode writeRegisters(uint8_t reg, const uint8_t* data, uint32_t count) override;

private:
    void clockCompanion();

    SpiDevice* const primary_;
    SpiDevice* const companion_;
};

#pragma once

#include <cstdint>

#include "ErrorCode/ErrorCode.hpp"

// The MDIO/SMI management interface of Ethernet PHYs and switch chips: 16-bit registers at a
// 5-bit device address. lock and unlock bracket a sequence of accesses that must not interleave.
class SmiInterface {
public:
    virtual ~SmiInterface() = default;
    virtual void lock() = 0;
    virtual void unlock() = 0;
    virtual ErrorCode read(uint8_t phyAddress, uint8_t registerNumber, uint16_t& value) = 0;
    virtual ErrorCode write(uint8_t phyAddress, uint8_t registerNumber, uint16_t value) = 0;
};

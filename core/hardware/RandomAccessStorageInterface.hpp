#pragma once

#include <cstdint>

#include "ErrorCode/ErrorCode.hpp"

// A byte-addressed storage: an EEPROM, a window onto another storage, a RAM copy. Every
// operation but size answers an ErrorCode; code 1 is an area outside the storage.
class RandomAccessStorageInterface {
public:
    virtual uint32_t size() = 0;
    virtual ErrorCode read(uint32_t offset, uint8_t* buffer, uint32_t length) = 0;
    virtual ErrorCode write(uint32_t offset, const uint8_t* data, uint32_t length) = 0;
    virtual ErrorCode fill(uint32_t offset, uint8_t byte, uint32_t length) = 0;
    virtual ~RandomAccessStorageInterface() = default;

    // Whether [offset, offset + length) lies inside the storage. Compared as length <= size -
    // offset: the sum could wrap in 32 bits and let a huge length through.
    bool isInRange(uint32_t offset, uint32_t length)
    {
        const uint32_t total = size();
        return offset <= total && length <= total - offset;
    }
};

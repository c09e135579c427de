#pragma once

#include <cstdint>

#include "hardware/RandomAccessStorageInterface.hpp"

// A storage over a caller's memory buffer: every access in range succeeds, every other one
// fails with code 1 and touches nothing.
class MemoryMappedRandomAccessStorage : public RandomAccessStorageInterface {
public:
    // memory: size bytes, not owned, outlive the storage.
    MemoryMappedRandomAccessStorage(void* memory, uint32_t size);

    uint32_t size() override { return size_; }
    ErrorCode read(uint32_t offset, uint8_t* buffer, uint32_t length) override;
    ErrorCode write(uint32_t offset, const uint8_t* data, uint32_t length) override;
    ErrorCode fill(uint32_t offset, uint8_t byte, uint32_t length) override;

private:
    uint8_t* memory_;
    uint32_t size_;
};

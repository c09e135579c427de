#pragma once

#include <cstdint>

#include "hardware/RandomAccessStorageInterface.hpp"

// A window [offset, offset + size) of another storage, addressed from 0. Every access is
// checked against the window (code 1), so that nothing beyond it can be reached through it;
// the storage below checks its own bounds as well.
class RangeOffsetRandomAccessStorage : public RandomAccessStorageInterface {
public:
    // storage: not owned, outlives the window.
    RangeOffsetRandomAccessStorage(RandomAccessStorageInterface* storage, uint32_t offset, uint32_t size);

    uint32_t size() override { return size_; }
    ErrorCode read(uint32_t offset, uint8_t* buffer, uint32_t length) override;
    ErrorCode write(uint32_t offset, const uint8_t* data, uint32_t length) override;
    ErrorCode fill(uint32_t offset, uint8_t byte, uint32_t length) override;

private:
    // Whether the area is inside the window and its offset below does not wrap.
    bool reaches(uint32_t offset, uint32_t length);

    RandomAccessStorageInterface* storage_;
    uint32_t offset_;
    uint32_t size_;
};

/*
 * Wraps a MemoryMappedRandomAccessStorage over its own byte vector and logs every read, write and
 * fill in accesses before choosing the result. When refuseReads or refuseWrites holds a failing
 * code, that code is returned and inner_ is never called; fill counts as a write.
 */
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "hardware/MemoryMappedRandomAccessStorage.hpp"

// A storage over its own bytes that records every access and can refuse reads or writes.
class RecordingStorage : public RandomAccessStorageInterface {
public:
    enum class Kind { Read, Write, Fill };
    struct Access {
        Kind kind;
        uint32_t offset;
        uint32_t length;
    };

    // bytes is declared before inner_, so it is built first and its buffer can be handed over.
    // After that, bytes must keep its size, because inner_ holds that pointer and length.
    explicit RecordingStorage(std::vector<uint8_t> initial)
        : bytes(std::move(initial)), inner_(bytes.data(), static_cast<uint32_t>(bytes.size()))
    {
    }

    uint32_t size() override { return inner_.size(); }
    ErrorCode read(uint32_t offset, uint8_t* buffer, uint32_t length) override
    {
        accesses.push_back({Kind::Read, offset, length});
        return refuseReads.failed() ? refuseReads : inner_.read(offset, buffer, length);
    }
    ErrorCode write(uint32_t offset, const uint8_t* data, uint32_t length) override
    {
        accesses.push_back({Kind::Write, offset, length});
        return refuseWrites.failed() ? refuseWrites : inner_.write(offset, data, length);
    }
    ErrorCode fill(uint32_t offset, uint8_t byte, uint32_t length) override
    {
        accesses.push_back({Kind::Fill, offset, length});
        return refuseWrites.failed() ? refuseWrites : inner_.fill(offset, byte, length);
    }

    std::vector<uint8_t> bytes;
    std::vector<Access> accesses;
    ErrorCode refuseReads;
    ErrorCode refuseWrites;

private:
    MemoryMappedRandomAccessStorage inner_;
};

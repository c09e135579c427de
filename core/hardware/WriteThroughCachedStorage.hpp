#pragma once

#include <cstdint>
#include <vector>

#include "hardware/RandomAccessStorageInterface.hpp"

// A RAM copy of a whole storage: reads are served from the copy, writes and fills go to the
// storage below and reach the copy only when the storage took them. The copy is loaded by the
// first access (and again by an explicit load()); a failed load is retried by the next access.
// Takes no lock: its user serialises the calls, a reload included.
class WriteThroughCachedStorage : public RandomAccessStorageInterface {
public:
    // storage: not owned, outlives the copy; its size is taken once, here.
    explicit WriteThroughCachedStorage(RandomAccessStorageInterface* storage);

    uint32_t size() override { return static_cast<uint32_t>(copy_.size()); }
    ErrorCode read(uint32_t offset, uint8_t* buffer, uint32_t length) override;
    ErrorCode write(uint32_t offset, const uint8_t* data, uint32_t length) override;
    ErrorCode fill(uint32_t offset, uint8_t byte, uint32_t length) override;

    // Reads the whole storage into the copy; the storage's result. Leaves the loaded flag as
    // it is.
    ErrorCode load();
    // Zeroes the copy; it stays loaded or not.
    void clear();
    bool isLoaded() const { return loaded_; }

private:
    // The range check and the first load, before every access.
    ErrorCode ensure(uint32_t offset, uint32_t length);

    RandomAccessStorageInterface* storage_;
    std::vector<uint8_t> copy_;
    bool loaded_ = false;
};

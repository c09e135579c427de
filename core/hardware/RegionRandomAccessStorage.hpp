#pragma once

#include <cstdint>
#include <vector>

#include "hardware/RandomAccessStorageInterface.hpp"

// A storage divided into numbered regions, each a storage of its own addressed from 0. An
// access is checked against its region's size (code 1) and passed to the storage below at the
// region's offset. Subclasses say where each region lies.
class RegionRandomAccessStorage {
public:
    // One region as a storage; lives as long as the divider that made it.
    class RegionStorage : public RandomAccessStorageInterface {
    public:
        RegionStorage(RegionRandomAccessStorage* owner, uint16_t region) : owner_(owner), region_(region) {}

        uint32_t size() override { return owner_->regionSize(region_); }
        ErrorCode read(uint32_t offset, uint8_t* buffer, uint32_t length) override;
        ErrorCode write(uint32_t offset, const uint8_t* data, uint32_t length) override;
        ErrorCode fill(uint32_t offset, uint8_t byte, uint32_t length) override;

    private:
        // The offset below of an area inside the region; false when it is outside or wraps.
        bool locate(uint32_t offset, uint32_t length, uint32_t& below);

        RegionRandomAccessStorage* owner_;
        uint16_t region_;
    };

    // storage: not owned, outlives the divider.
    RegionRandomAccessStorage(RandomAccessStorageInterface* storage, uint16_t regionCount);
    virtual ~RegionRandomAccessStorage();
    RegionRandomAccessStorage(const RegionRandomAccessStorage&) = delete;
    RegionRandomAccessStorage& operator=(const RegionRandomAccessStorage&) = delete;

    // Where a region lies below; a region number not below regionCount() gives 0 and 0.
    virtual uint32_t regionOffset(uint16_t region) const = 0;
    virtual uint32_t regionSize(uint16_t region) const = 0;

    uint16_t regionCount() const { return regionCount_; }
    // The region's storage; null for a region number not below regionCount().
    RandomAccessStorageInterface* region(uint16_t region);

protected:
    RandomAccessStorageInterface* storage_;

private:
    uint16_t regionCount_;
    std::vector<RegionStorage> regions_; // never resized after construction
};

// Regions of one size, back to back from offset 0.
class SameSizeRegionRandomAccessStorage : public RegionRandomAccessStorage {
public:
    SameSizeRegionRandomAccessStorage(RandomAccessStorageInterface* storage, uint16_t regionCount,
                                      uint16_t regionSize);

    uint32_t regionOffset(uint16_t region) const override;
    uint32_t regionSize(uint16_t region) const override;

private:
    uint16_t regionSize_;
};

// One row of a fixed region map.
struct StaticRegionEntry {
    const char* name;
    uint32_t offset;
    uint32_t size;
};

// Regions from a caller's table: region i is row i.
class StaticMapRegionRandomAccessStorage : public RegionRandomAccessStorage {
public:
    // table: regionCount rows, not owned, outlives the divider.
    StaticMapRegionRandomAccessStorage(RandomAccessStorageInterface* storage, uint16_t regionCount,
                                       const StaticRegionEntry* table);

    uint32_t regionOffset(uint16_t region) const override;
    uint32_t regionSize(uint16_t region) const override;
    // The region whose row is named exactly so; null when none is.
    RandomAccessStorageInterface* findRegion(const char* name);

private:
    const StaticRegionEntry* table_;
};

/*
 * Splits one storage into numbered regions. Each region is a RegionStorage that asks its owner for
 * the region's offset and size through the virtual regionOffset and regionSize. It checks the
 * access against that size, then forwards it to storage_ at the region's start. The subclasses
 * either compute regions of one size or read them from a fixed table.
 */
#include "hardware/RegionRandomAccessStorage.hpp"

#include <cstring>
#include <limits>

bool RegionRandomAccessStorage::RegionStorage::locate(uint32_t offset, uint32_t length, uint32_t& below)
{
    // isInRange uses this region's size, so the check is against the region, not the storage
    // below.
    if (!isInRange(offset, length)) {
        return false;
    }
    const uint32_t start = owner_->regionOffset(region_);
    // Rejects an offset whose shifted value would wrap past 32 bits. The storage below checks the
    // end of the area.
    if (offset > std::numeric_limits<uint32_t>::max() - start) {
        return false;
    }
    below = start + offset;
    return true;
}

ErrorCode RegionRandomAccessStorage::RegionStorage::read(uint32_t offset, uint8_t* buffer, uint32_t length)
{
    uint32_t below = 0;
    if (!locate(offset, length, below)) {
        return ErrorCode(1);
    }
    return owner_->storage_->read(below, buffer, length);
}

ErrorCode RegionRandomAccessStorage::RegionStorage::write(uint32_t offset, const uint8_t* data,
                                                          uint32_t length)
{
    uint32_t below = 0;
    if (!locate(offset, length, below)) {
        return ErrorCode(1);
    }
    return owner_->storage_->write(below, data, length);
}

ErrorCode RegionRandomAccessStorage::RegionStorage::fill(uint32_t offset, uint8_t byte, uint32_t length)
{
    uint32_t below = 0;
    if (!locate(offset, length, below)) {
        return ErrorCode(1);
    }
    return owner_->storage_->fill(below, byte, length);
}

RegionRandomAccessStorage::RegionRandomAccessStorage(RandomAccessStorageInterface* storage,
                                                     uint16_t regionCount)
    : storage_(storage), regionCount_(regionCount)
{
    // Reserving first means no reallocation, so the addresses handed out by region() stay valid.
    regions_.reserve(regionCount);
    for (uint16_t i = 0; i < regionCount; ++i) {
        // Each region keeps this pointer; copying is deleted, so the pointer cannot go stale
        // through a copy.
        regions_.emplace_back(this, i);
    }
}

RegionRandomAccessStorage::~RegionRandomAccessStorage() = default;

RandomAccessStorageInterface* RegionRandomAccessStorage::region(uint16_t region)
{
    return region < regionCount_ ? &regions_[region] : nullptr;
}

SameSizeRegionRandomAccessStorage::SameSizeRegionRandomAccessStorage(RandomAccessStorageInterface* storage,
                                                                     uint16_t regionCount,
                                                                     uint16_t regionSize)
    : RegionRandomAccessStorage(storage, regionCount), regionSize_(regionSize)
{
}

uint32_t SameSizeRegionRandomAccessStorage::regionOffset(uint16_t region) const
{
    // For example, region 3 of size 256 starts at 768. Even 65535 times 65535 fits in 32 bits, so
    // the product cannot wrap.
    return region < regionCount() ? static_cast<uint32_t>(region) * regionSize_ : 0;
}

uint32_t SameSizeRegionRandomAccessStorage::regionSize(uint16_t region) const
{
    return region < regionCount() ? regionSize_ : 0;
}

StaticMapRegionRandomAccessStorage::StaticMapRegionRandomAccessStorage(RandomAccessStorageInterface* storage,
                                                                       uint16_t regionCount,
                                                                       const StaticRegionEntry* table)
    : RegionRandomAccessStorage(storage, regionCount), table_(table)
{
}

uint32_t StaticMapRegionRandomAccessStorage::regionOffset(uint16_t region) const
{
    return region < regionCount() ? table_[region].offset : 0;
}

uint32_t StaticMapRegionRandomAccessStorage::regionSize(uint16_t region) const
{
    return region < regionCount() ? table_[region].size : 0;
}

RandomAccessStorageInterface* StaticMapRegionRandomAccessStorage::findRegion(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    // The first row with a matching name wins; rows without a name are skipped.
    for (uint16_t i = 0; i < regionCount(); ++i) {
        if (table_[i].name != nullptr && strcmp(table_[i].name, name) == 0) {
            return region(i);
        }
    }
    return nullptr;
}

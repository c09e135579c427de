/*
 * Holds a layer's state-file contents in memory and converts them to and from the header's byte
 * layout. Slots are stored id-major as 16-bit little-endian PortIds, followed by one flag byte per
 * id. encode builds the whole file and writtenRanges tells which parts a save writes. decode
 * checks S and N against this image before it copies anything in.
 */
#include "crosspoint/CrosspointStateImage.hpp"

#include <algorithm>
#include <cstring>

CrosspointStateImage::CrosspointStateImage(uint8_t sourcesPerId, uint16_t idSpace)
    : sourcesPerId_(sourcesPerId), idSpace_(idSpace), slots_(static_cast<size_t>(idSpace) * sourcesPerId, 0),
      flags_(idSpace, 0)
{
}

size_t CrosspointStateImage::fileSize(uint8_t sourcesPerId, uint16_t idSpace)
{
    // Example: S 1 and N 512 give 16 + 2*512*1 + 512 = 1552 bytes.
    return kSlotsOffset + 2u * idSpace * sourcesPerId + idSpace;
}

PortId CrosspointStateImage::getSlot(uint32_t id, uint32_t slot) const
{
    // An out-of-range read returns 0, the same value that marks an unused slot.
    if (id >= idSpace_ || slot >= sourcesPerId_) {
        return 0;
    }
    return slots_[static_cast<size_t>(id) * sourcesPerId_ + slot];
}

void CrosspointStateImage::setSlot(uint32_t id, uint32_t slot, PortId source)
{
    if (id < idSpace_ && slot < sourcesPerId_) {
        slots_[static_cast<size_t>(id) * sourcesPerId_ + slot] = source;
    }
}

uint8_t CrosspointStateImage::getFlags(uint32_t id) const
{
    return id < idSpace_ ? flags_[id] : 0;
}

void CrosspointStateImage::setFlags(uint32_t id, uint8_t flags)
{
    if (id < idSpace_) {
        flags_[id] = flags;
    }
}

std::vector<uint8_t> CrosspointStateImage::encode() const
{
    std::vector<uint8_t> bytes(fileSize(), 0);
    std::memcpy(bytes.data(), kHeader, sizeof(kHeader));
    bytes[kSourcesPerIdOffset] = sourcesPerId_;
    // N is written low byte first, at offsets 9 and 10.
    bytes[kIdSpaceOffset] = static_cast<uint8_t>(idSpace_ & 0xFF);
    bytes[kIdSpaceOffset + 1] = static_cast<uint8_t>(idSpace_ >> 8);
    uint8_t* slot = bytes.data() + kSlotsOffset;
    for (const PortId source : slots_) {
        *slot++ = static_cast<uint8_t>(source & 0xFF);
        *slot++ = static_cast<uint8_t>(source >> 8);
    }
    std::copy(flags_.begin(), flags_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(flagsOffset()));
    return bytes;
}

std::array<CrosspointStateImage::Range, 3> CrosspointStateImage::writtenRanges() const
{
    // The second range covers S and both bytes of N, so byte 7 and bytes 11 to 15 fall outside
    // every range.
    return {{{0, sizeof(kHeader)}, {kSourcesPerIdOffset, 3}, {kSlotsOffset, fileSize() - kSlotsOffset}}};
}

bool CrosspointStateImage::decode(std::span<const uint8_t> bytes)
{
    // The sizes are checked before anything else is read: a file of another layer kind stops
    // there.
    if (bytes.size() <= kSourcesPerIdOffset || bytes[kSourcesPerIdOffset] != sourcesPerId_) {
        return false;
    }
    if (bytes.size() < kIdSpaceOffset + 2 ||
        (bytes[kIdSpaceOffset] | (bytes[kIdSpaceOffset + 1] << 8)) != idSpace_) {
        return false;
    }
    // Only here is the full length known to be present; nothing before this point has written to
    // the image.
    if (bytes.size() < fileSize()) {
        return false;
    }
    const uint8_t* slot = bytes.data() + kSlotsOffset;
    for (PortId& source : slots_) {
        source = static_cast<PortId>(slot[0] | (slot[1] << 8));
        slot += 2;
    }
    const auto flags = bytes.begin() + static_cast<std::ptrdiff_t>(flagsOffset());
    std::copy(flags, flags + idSpace_, flags_.begin());
    return true;
}

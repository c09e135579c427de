#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "crosspoint/PortId.hpp"

// The contents of a layer's state file, without the file. Layout (little-endian):
//   0   7        "XP_1.0" and a NUL
//   7   1        never written
//   8   1        S, source slots per id
//   9   2        N, the id space
//   11  5        never written
//   16  2*N*S    per id 0..N-1, S source PortIds in connection order (0: unused)
//   16+2*N*S  N  per id, the flag byte below
// A VIDEO file (S 1, N 512) is 1552 bytes.
class CrosspointStateImage {
public:
    enum Flag : uint8_t {
        DestinationLocked = 0x01,
        SourceLocked = 0x02, // of the id's first source
        DestinationMuted = 0x04,
        SourceMuted = 0x08, // of the id's first source
    };

    // The byte ranges a save writes; the bytes between them are left as the file has them.
    struct Range {
        size_t offset;
        size_t length;
    };

    static constexpr char kHeader[7] = "XP_1.0";
    static constexpr size_t kSourcesPerIdOffset = 8;
    static constexpr size_t kIdSpaceOffset = 9;
    static constexpr size_t kSlotsOffset = 16;

    // Every slot and flag 0.
    CrosspointStateImage(uint8_t sourcesPerId, uint16_t idSpace);

    static size_t fileSize(uint8_t sourcesPerId, uint16_t idSpace);
    size_t fileSize() const { return fileSize(sourcesPerId_, idSpace_); }

    uint8_t getSourcesPerId() const { return sourcesPerId_; }
    uint16_t getIdSpace() const { return idSpace_; }

    // id below the id space, slot below S; out of range reads 0 and writes nothing.
    PortId getSlot(uint32_t id, uint32_t slot) const;
    void setSlot(uint32_t id, uint32_t slot, PortId source);
    uint8_t getFlags(uint32_t id) const;
    void setFlags(uint32_t id, uint8_t flags);

    // The whole file, the never-written bytes 0.
    std::vector<uint8_t> encode() const;
    // Header text, sizes, slots and flags.
    std::array<Range, 3> writtenRanges() const;

    // Takes the slots and flags of a file's first bytes. False, with the image unchanged, when
    // the file is too short or its S or N is not this image's; the header text is not looked
    // at, and bytes past the flags are ignored.
    bool decode(std::span<const uint8_t> bytes);

private:
    size_t flagsOffset() const { return kSlotsOffset + 2u * idSpace_ * sourcesPerId_; }

    uint8_t sourcesPerId_;
    uint16_t idSpace_;
    std::vector<PortId> slots_;  // id-major
    std::vector<uint8_t> flags_; // per id
};

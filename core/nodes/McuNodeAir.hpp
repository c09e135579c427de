#pragma once

#include <cstdint>

#include "nodes/McuNode.hpp"

namespace Mcu {

// Build information of an I/O board's firmware, as the board's FirmwareInfo message gives it.
// The texts fill their fields and need no terminator; readers bound every copy by the field.
struct FirmwareInformation {
    char dateOfRelease[16];
    char timeOfRelease[12];
    uint32_t armccVersion;
    uint32_t gnucVersion;
    uint32_t rlarmVersion;
    uint32_t periphLibVersion; // bytes from the highest: main, sub, sub-sub, release candidate
    uint32_t cmsisVersion;     // main in the upper 16 bits, sub in the lowest byte
    uint8_t optimiseLevel;
    uint8_t optimiseSpace;
};

// "AIR": the firmware information record as read-only properties. Writes are accepted and
// ignored; the translator's read-only flags keep clients from writing.
class NodeAir : public Node {
public:
    // The record is not owned; its owner refills it.
    explicit NodeAir(const FirmwareInformation* record);

    const char* getName() override;
    const McuPropertyDescriptor* descriptorAt(uint16_t index) override;
    const McuPropertyDescriptor* findDescriptor(const char* name) override;
    uint16_t descriptorCount() override;
    // Texts for all but OptimiseLevel (int32_t) and OptimiseSpace (one byte); 2 for other names.
    int32_t get(const char* name, void* value, uint32_t size) override;
    // 0, nothing stored.
    int32_t set(const char* name, void* value, uint32_t size) override;

private:
    const FirmwareInformation* record_;
};

} // namespace Mcu

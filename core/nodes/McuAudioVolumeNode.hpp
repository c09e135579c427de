#pragma once

#include <cstdint>

#include "nodes/AudioVolumeLogic.hpp"
#include "nodes/McuNode.hpp"

namespace Mcu {

// The board-side node of one analog audio port over its AudioVolumeLogic: VolumedB,
// VolumePercent, Balance, Mute and Gain, and the step methods. A set that changes another
// view of the volume reports that view as changed.
class AudioVolumeNode : public Node {
public:
    // logic is not owned. Mute only withMute, Gain only withGain.
    AudioVolumeNode(AudioVolumeLogic* logic, bool withGain, bool withMute);

    const McuPropertyDescriptor* descriptorAt(uint16_t index) override;
    const McuPropertyDescriptor* findDescriptor(const char* name) override;
    uint16_t descriptorCount() override;
    int32_t get(const char* name, void* value, uint32_t size) override;
    // The step methods answer 4 for a text that is no number.
    int32_t set(const char* name, void* value, uint32_t size) override;

private:
    const McuPropertyDescriptor* const* table_;
    uint16_t count_;
    AudioVolumeLogic* logic_;
};

} // namespace Mcu

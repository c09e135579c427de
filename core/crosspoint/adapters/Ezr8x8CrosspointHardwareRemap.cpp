/*
 * Fixes the 8x8 frame's port tables for the remap and saves the VIDEO layer's state after every
 * commit.
 */
#include "crosspoint/adapters/Ezr8x8CrosspointHardwareRemap.hpp"

#include <array>

#include "crosspoint/PhysicalCrosspoint.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"
#include "hardware/FrameDescriptor.hpp"

namespace {

// Indexed by 0-based frame port; each entry is the 0-based chip port.
constexpr std::array<uint8_t, 8> chipInputOfFrameInput = {2, 5, 4, 3, 7, 6, 8, 9};
constexpr std::array<uint8_t, 8> chipOutputOfFrameOutput = {11, 2, 1, 0, 4, 3, 5, 6};

uint32_t frameInputs()
{
    // With no frame yet the counts are 0, so the base rejects every port number.
    const FrameDescriptor* frame = currentFrameDescriptor();
    return frame != nullptr ? frame->inputCount() : 0;
}

uint32_t frameOutputs()
{
    const FrameDescriptor* frame = currentFrameDescriptor();
    return frame != nullptr ? frame->outputCount() : 0;
}

} // namespace

Ezr8x8CrosspointHardwareRemap::Ezr8x8CrosspointHardwareRemap(CrosspointHardwareInterface* inner)
    : CrosspointHardwareRemap(frameInputs(), frameOutputs(), inner)
{
}

void Ezr8x8CrosspointHardwareRemap::commit()
{
    CrosspointHardwareRemap::commit();
    // Saved only after the chips have their commit; without a VIDEO crosspoint nothing is saved.
    PhysicalCrosspoint* video = PhysicalCrosspointManager::instance().getPhysicalCrosspoint(LayerType_video);
    if (video != nullptr) {
        video->saveState();
    }
}

uint32_t Ezr8x8CrosspointHardwareRemap::remapInput(uint32_t index) const
{
    // Frame ports 9 and up map to OutsideFrame.
    return index < chipInputOfFrameInput.size() ? chipInputOfFrameInput[index] : OutsideFrame;
}

uint32_t Ezr8x8CrosspointHardwareRemap::remapOutput(uint32_t index) const
{
    return index < chipOutputOfFrameOutput.size() ? chipOutputOfFrameOutput[index] : OutsideFrame;
}

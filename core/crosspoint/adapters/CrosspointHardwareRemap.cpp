/*
 * Translates every frame port number to its chip port before calling the inner hardware, and
 * rejects numbers outside the frame's counts.
 */
#include "crosspoint/adapters/CrosspointHardwareRemap.hpp"

CrosspointHardwareRemap::CrosspointHardwareRemap(uint32_t inputCount, uint32_t outputCount,
                                                 CrosspointHardwareInterface* inner)
    : inputCount_(inputCount), outputCount_(outputCount), inner_(inner), inputStates_(inputCount, 0)
{
}

CrosspointHardwareRemap::~CrosspointHardwareRemap() = default;

const uint8_t* CrosspointHardwareRemap::getInputStates()
{
    const uint8_t* chipStates = inner_->getInputStates();
    const uint32_t chipInputs = inner_->getInputCount();
    // Rebuilt on each call, indexed by 0-based frame input.
    for (uint32_t index = 0; index < inputCount_; ++index) {
        const uint32_t chipIndex = remapInput(index);
        // A frame port beyond the chips' table has no chip port to read.
        inputStates_[index] = (chipStates != nullptr && chipIndex < chipInputs) ? chipStates[chipIndex] : 0;
    }
    // The buffer belongs to this object and is overwritten by the next call.
    return inputStates_.data();
}

void CrosspointHardwareRemap::connect(uint32_t input, uint32_t output)
{
    if (input < 1 || input > inputCount_ || output < 1 || output > outputCount_) {
        return;
    }
    // Numbers are 1-based: frame input 1 becomes remapInput(0) + 1, the 1-based chip port.
    inner_->connect(remapInput(input - 1) + 1, remapOutput(output - 1) + 1);
}

void CrosspointHardwareRemap::disconnect(uint32_t input, uint32_t output)
{
    // Input 0 is let through here and passed on as 0, unlike in connect.
    if (input > inputCount_ || output < 1 || output > outputCount_) {
        return;
    }
    inner_->disconnect(input == 0 ? 0 : remapInput(input - 1) + 1, remapOutput(output - 1) + 1);
}

void CrosspointHardwareRemap::commit()
{
    inner_->commit();
}

void CrosspointHardwareRemap::setInputEnabled(uint32_t input, bool on)
{
    if (input < 1 || input > inputCount_) {
        return;
    }
    // Same 1-based translation as connect.
    inner_->setInputEnabled(remapInput(input - 1) + 1, on);
}

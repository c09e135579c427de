/*
 * Forwards input and output lookups to the frame table row; without a frame, every index maps to
 * the empty mapping.
 */
#include "hardware/m21x48/PortNumberTranslator.hpp"

#include "hardware/FrameDescriptor.hpp"

CrosspointPortMapping EzrPortNumberTranslator::translateInput(uint8_t index) const
{
    return frame_ != nullptr ? frame_->translateInputPort(index) : CrosspointPortMapping::empty();
}

CrosspointPortMapping EzrPortNumberTranslator::translateOutput(uint8_t index) const
{
    return frame_ != nullptr ? frame_->translateOutputPort(index) : CrosspointPortMapping::empty();
}

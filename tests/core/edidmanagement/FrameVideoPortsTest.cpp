#include <gtest/gtest.h>

#include "hardware/FrameDescriptor.hpp"

namespace {

// The emulated slot of an input and the dynamic slot of an output are its port number - 1, so
// every frame must number its video ports before its audio-only ones.
TEST(FrameVideoPorts, EveryRowNumbersItsVideoPortsFirst)
{
    for (unsigned row = 1; row <= frameTableRowCount; ++row) {
        const FrameDescriptor* frame = frameDescriptorOfRow(row);
        ASSERT_NE(frame, nullptr) << "row " << row;
        for (const bool isOutput : {false, true}) {
            const uint32_t videoCount = isOutput ? frame->videoOutputCount() : frame->videoInputCount();
            const uint32_t portCount = isOutput ? frame->outputCount() : frame->inputCount();
            for (uint32_t port = 0; port < portCount; ++port) {
                EXPECT_EQ(frame->videoPortKind(static_cast<uint8_t>(port), isOutput) != 0, port < videoCount)
                    << "row " << row << (isOutput ? " output " : " input ") << port + 1;
            }
        }
    }
}

} // namespace

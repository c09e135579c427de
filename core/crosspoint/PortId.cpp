/*
 * Converts port directions to letters and packs or checks the 13-bit ids laid out in the header.
 */
#include "crosspoint/PortId.hpp"

char portDirectionLetter(PortDirection direction)
{
    switch (direction) {
    case PortDirection::Output:
        return 'O';
    case PortDirection::Input:
        return 'I';
    case PortDirection::Vcp:
        return 'V';
    }
    return 'X';
}

PortId makePortId(PortDirection direction, uint16_t number, uint16_t subIndex)
{
    // VCP 1 gives 0xC0 and VCP 32 gives 0xDF.
    const uint16_t numberByte = direction == PortDirection::Vcp
                                    ? static_cast<uint16_t>(((number - 1) | 0xC0) & 0xFF)
                                    : (number & 0xFF);
    const uint16_t inputBit = direction == PortDirection::Input ? kPortIdInputBit : 0;
    // Input 3, sub-index 2: 0x100 | 0x03 | 0x400 = 0x503.
    return static_cast<PortId>(inputBit | numberByte | ((subIndex & 0xF) << 9));
}

bool isValidPortId(PortId id)
{
    if (id >= kPortIdSpace) {
        return false;
    }
    // Low byte 0xC0-0xFF: a VCP, whose low six bits hold n - 1.
    if ((id & 0xC0) == 0xC0) {
        return id <= 0x100 && (id & 0x3F) < kMaxVcpCount;
    }
    const uint16_t number = id & 0xFF;
    return number >= 1 && number <= kMaxPortNumber;
}

#pragma once

#include <cstdint>

// Which side of the frame a port belongs to. The numbers are stored in state files and passed to
// the I/O boards; any other value is shown with the letter 'X'.
enum class PortDirection : uint32_t {
    Output = 0,
    Input = 1,
    Vcp = 2, // virtual control port
};

// The role argument of mute and lock operations.
enum class PortRole : uint32_t {
    Destination = 0,
    Source = 1,
};

// Key of a physical port within one layer:
//   bits 0-7   1-based input or output number (1..160), or 0xC0 | (n - 1) for VCP n (1..32)
//   bit 8      set for inputs
//   bits 9-12  sub-index
// Ids are below 8192; id ^ 0x100 is the same-numbered port of the other direction.
using PortId = uint16_t;

inline constexpr uint32_t kPortIdSpace = 8192;
inline constexpr PortId kPortIdInputBit = 0x100;
inline constexpr uint16_t kMaxPortNumber = 160;
inline constexpr uint16_t kMaxVcpCount = 32;

char portDirectionLetter(PortDirection direction);

// number is 1-based for every direction, VCPs included.
PortId makePortId(PortDirection direction, uint16_t number, uint16_t subIndex);

bool isValidPortId(PortId id);

// Directions and numbers as they are carried by an id (bit 8 and the low byte), used where only
// the id of a port is at hand: outputs and inputs only.
inline PortDirection portIdDirection(PortId id)
{
    return (id & kPortIdInputBit) != 0 ? PortDirection::Input : PortDirection::Output;
}

inline uint16_t portIdNumber(PortId id)
{
    return id & 0xFF;
}

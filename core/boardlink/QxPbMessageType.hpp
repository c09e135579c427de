#pragma once

#include <cstdint>

// The type numbers of the board messages: the varint in front of each message in a frame.
// 0 is never used; the input FIFO reports the absence of a message as 0.
namespace QxPbMessageType {
inline constexpr uint32_t None = 0;
inline constexpr uint32_t UartControl = 17;
inline constexpr uint32_t Log = 30;
inline constexpr uint32_t LogSettings = 31;
inline constexpr uint32_t UartData = 33;
inline constexpr uint32_t HdcpRepeater = 39;
inline constexpr uint32_t VideoStatus = 42;
inline constexpr uint32_t AudioSettings = 47;
inline constexpr uint32_t Status = 52;
inline constexpr uint32_t FirmwareInfo = 53;
inline constexpr uint32_t BootConfig = 54;
inline constexpr uint32_t TestLoop = 55;
inline constexpr uint32_t Edid = 77;
inline constexpr uint32_t AudioStatus = 84;
inline constexpr uint32_t Cec = 92;
inline constexpr uint32_t VideoSettings = 96;
inline constexpr uint32_t PortSettings = 112;
// AUX capture commands outward, AUX capture data inward.
inline constexpr uint32_t DisplayportAuxCapture = 123;
inline constexpr uint32_t DebugProtocolRequest = 125;
inline constexpr uint32_t DebugProtocolResponse = 126;
inline constexpr uint32_t Console = 127;
} // namespace QxPbMessageType

#pragma once

#include <cstdint>

// Where the fields of the device identity record lie in the first 1024 bytes of its EEPROM.
// Texts are ASCII padded with NUL and need not end with one; numbers are little-endian.
namespace UidRecordLayout {

inline constexpr uint32_t recordSize = 1024;

inline constexpr uint16_t magicOffset = 0; // "UID", tested by nobody
inline constexpr uint16_t magicSize = 3;
inline constexpr uint16_t versionOffset = 3; // high nibble major, low nibble minor
// From this record version on, the hardware versions are words; before it, two digits.
inline constexpr uint8_t firstWordHwVersion = 0x11;

inline constexpr uint16_t productNameOffset = 4;
inline constexpr uint16_t deviceLabelOffset = 44;
inline constexpr uint16_t nameSize = 40;

inline constexpr uint16_t hwVersionOffset = 140;
inline constexpr uint16_t addonHwVersionOffset = 144;
inline constexpr uint16_t addonHwVersionCount = 23;
inline constexpr uint16_t hwVersionSize = 4;
// Older records: the main board's version as two ASCII digits, major then minor.
inline constexpr uint16_t hwVersionDigitsOffset = 204;

inline constexpr uint16_t accessoryPartNumberOffset = 236;
inline constexpr uint16_t productPartNumberOffset = 244;
inline constexpr uint16_t partNumberSize = 8;
inline constexpr uint16_t systemInformationOffset = 252;

inline constexpr uint16_t productSerialNumberOffset = 256;
inline constexpr uint16_t accessorySerialNumberOffset = 288;
inline constexpr uint16_t serialNumberSize = 32;

inline constexpr uint16_t dateOfAssemblyOffset = 320;
inline constexpr uint16_t locationOfAssemblyOffset = 336;
inline constexpr uint16_t dateOfTestOffset = 352;
inline constexpr uint16_t locationOfTestOffset = 368;
inline constexpr uint16_t assemblyFieldSize = 16;

inline constexpr uint16_t networkBlockOffset = 384;
inline constexpr uint16_t networkBlockSize = 128;
// Inside the network block, as offsets of the record.
inline constexpr uint16_t macAddressOffset = 386;
inline constexpr uint16_t macAddressSize = 6;
inline constexpr uint16_t ipAddressOffset = 392;
inline constexpr uint16_t ipAddressSize = 4;
inline constexpr uint16_t usbVendorIdOffset = 464;
inline constexpr uint16_t usbProductIdOffset = 466;

inline constexpr uint16_t firmwareVersionOffset = 512;
inline constexpr uint16_t firmwareVersionCount = 32;
inline constexpr uint16_t firmwareVersionSize = 8;

// Bits of the system information word.
inline constexpr uint32_t sifDemoSample = 1u << 12;
inline constexpr uint32_t sifEngineeringSample = 1u << 13;
inline constexpr uint32_t sifRestoreIp = 1u << 23;
inline constexpr uint32_t sifFactoryDefault = 1u << 24;
inline constexpr uint32_t sifBootCompleted = 1u << 25;
inline constexpr uint32_t sifDeepErase = 1u << 26;

} // namespace UidRecordLayout

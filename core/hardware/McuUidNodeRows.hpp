/*
 * Row numbers shared by the UID node's two property tables, plus tests for the two runs of single
 * entries. A single entry follows each list row: addon board entries after row 6, firmware entries
 * after row 33. The table file builds its rows in this same order, so inserting a row means
 * shifting every later constant and count.
 */
#pragma once

#include <cstdint>

// Row numbers of the UID node's tables (both tables list the same rows in this order).
namespace Mcu::UidRows {

inline constexpr uint16_t uidVersion = 0;
inline constexpr uint16_t productName = 1;
inline constexpr uint16_t deviceLabel = 2;
inline constexpr uint16_t productSerialNumber = 3;
inline constexpr uint16_t accessorySerialNumber = 4;
inline constexpr uint16_t hwVersion = 5;
inline constexpr uint16_t addonHwVersions = 6;
inline constexpr uint16_t addonHwVersion0 = 7; // to addonHwVersion0 + 22
inline constexpr uint16_t productPartNumber = 30;
inline constexpr uint16_t accessoryPartNumber = 31;
inline constexpr uint16_t firmwareVersion = 32;
inline constexpr uint16_t additionalFirmwareVersions = 33;
inline constexpr uint16_t additionalFirmwareVersion0 = 34; // to additionalFirmwareVersion0 + 31
inline constexpr uint16_t dateOfAssembly = 66;
inline constexpr uint16_t locationOfAssembly = 67;
inline constexpr uint16_t dateOfTest = 68;
inline constexpr uint16_t locationOfTest = 69;
inline constexpr uint16_t ipAddress = 70;
inline constexpr uint16_t macAddress = 71;
inline constexpr uint16_t usbVid = 72;
inline constexpr uint16_t usbPid = 73;
inline constexpr uint16_t systemInformationField = 74;
inline constexpr uint16_t sifDemoSample = 75;
inline constexpr uint16_t sifEngineeringSample = 76;
inline constexpr uint16_t sifRestoreIp = 77;
inline constexpr uint16_t sifFactoryDefault = 78;
// Number of rows; the table file checks its row array against it at compile time.
inline constexpr uint16_t count = 79;

// True for rows 7 through 29, the 23 single addon board entries; the list row 6 itself is not
// included.
inline constexpr bool isAddonHwVersionEntry(uint16_t row)
{
    return row >= addonHwVersion0 && row < addonHwVersion0 + 23;
}

// True for rows 34 through 65, the 32 single firmware entries; the list row 33 itself is not
// included.
inline constexpr bool isAdditionalFirmwareVersionEntry(uint16_t row)
{
    return row >= additionalFirmwareVersion0 && row < additionalFirmwareVersion0 + 32;
}

} // namespace Mcu::UidRows

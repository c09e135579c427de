#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "hardware/UidRecordLayout.hpp"

// The identity record of a simulated device, as its EEPROM's first 1024 bytes hold it: for
// the sim's EEPROM model and for tests that put a record under a storage.

using UidHwVersionWord = std::array<uint8_t, 4>; // record byte order: byte 0 first
using UidFirmwareEntry = std::array<uint8_t, 8>; // record byte order: build, patch, minor, major, revision

// Short form: byte 3 major, byte 2 minor, byte 1 number, byte 0 letter (1 for A, 0 for none).
constexpr UidHwVersionWord shortHwVersion(uint8_t major, uint8_t minor, uint8_t number = 0,
                                          uint8_t letter = 0)
{
    return {letter, number, minor, major};
}

constexpr UidFirmwareEntry firmwareEntry(uint8_t major, uint8_t minor, uint8_t patch, uint8_t build,
                                         uint32_t revision = 0)
{
    return {build,
            patch,
            minor,
            major,
            static_cast<uint8_t>(revision),
            static_cast<uint8_t>(revision >> 8),
            static_cast<uint8_t>(revision >> 16),
            0};
}

inline constexpr UidFirmwareEntry emptyFirmwareEntry = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Every field of the record. Texts are stored as given, cut to their field's width and padded
// with NUL (a text of the full width has no NUL). Defaults: a version 1.1 record of an 8x8
// frame with main board V10_0, no add-on boards and firmware 1.0.0b0.
struct UidImageFields {
    std::string magic = "UID";
    uint8_t recordVersion = 0x11;
    std::string productName = "ZR2-8x8";
    std::string deviceLabel = "ZR2-8x8";
    std::string productPartNumber = "60132508"; // eight ASCII digits
    std::string productSerialNumber = "SN000001";
    std::string accessoryPartNumber;
    std::string accessorySerialNumber;
    std::string dateOfAssembly;
    std::string locationOfAssembly;
    std::string dateOfTest;
    std::string locationOfTest;
    // Records older than 1.1 carry it as two ASCII digits (major, minor) in the add-on area
    // instead, and no add-on words.
    UidHwVersionWord hwVersion = shortHwVersion(1, 0);
    std::array<UidHwVersionWord, UidRecordLayout::addonHwVersionCount> addonHwVersions{};
    std::array<uint8_t, 6> macAddress = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01}; // locally administered
    std::array<uint8_t, 4> ipAddress = {192, 168, 0, 100};
    uint16_t usbVendorId = 0xFFFF; // not programmed
    uint16_t usbProductId = 0xFFFF;
    uint32_t systemInformation = 0;
    // Entry 0 is the device's firmware; the others are empty.
    std::array<UidFirmwareEntry, UidRecordLayout::firmwareVersionCount> firmwareVersions = [] {
        std::array<UidFirmwareEntry, UidRecordLayout::firmwareVersionCount> entries;
        entries.fill(emptyFirmwareEntry);
        entries[0] = firmwareEntry(1, 0, 0, 0);
        return entries;
    }();
};

// The 1024-byte record; bytes outside the fields are 0xFF, as in an erased EEPROM.
std::vector<uint8_t> buildUidImage(const UidImageFields& fields);

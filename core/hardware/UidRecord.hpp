#pragma once

#include <cstddef>
#include <cstdint>

#include "ErrorCode/ErrorCode.hpp"
#include "hardware/FrameDescriptor.hpp"

// The device identity record: product name, serial number, part number, hardware and firmware
// versions. The hardware subsystem fills it from the EEPROM at boot; until then (or when the
// record cannot be read) the text fields are empty and the part number is the default.
class UidRecord {
public:
    static constexpr size_t productNameSize = 40;
    static constexpr size_t serialNumberSize = 32;
    static constexpr uint8_t firmwareVersionCount = 32;
    static constexpr PartNumber defaultPartNumber = 60132508;

    UidRecord();
    virtual ~UidRecord() = default;

    virtual PartNumber getProductPartNumberValue() const;
    // Buffer of at least 40 bytes: the 40-byte field, NUL at index 39.
    virtual ErrorCode getProductName(char* buffer, uint32_t size) const;
    // Buffer of at least 32 bytes: the 32-byte field, NUL at index 31.
    virtual ErrorCode getProductSerialNumber(char* buffer, uint32_t size) const;
    virtual ErrorCode getHwVersion(uint8_t version[4]) const;
    // Code 3 for an index above 31.
    virtual ErrorCode getAdditionalFirmwareVersion(uint8_t version[8], uint8_t index) const;

    // "major.minor.patchbBuild rRevision"; empty for an unprogrammed version (0xFF bytes). The
    // text needs room for 40 characters.
    static int formatFirmwareVersion(char* text, const uint8_t version[8]);
    // "Vxy_n"; empty for an unset version. Room for 20 characters.
    static int formatHwVersion(char* text, const uint8_t version[4]);

    // For the reader of the EEPROM (and tests).
    void setProductName(const char* name);
    void setProductSerialNumber(const char* serial);
    void setProductPartNumber(PartNumber partNumber) { partNumber_ = partNumber; }
    void setHwVersion(const uint8_t version[4]);
    void setAdditionalFirmwareVersion(uint8_t index, const uint8_t version[8]);

    // The process-wide record that the protocol answers read; null until the boot sets it.
    static void setInstance(UidRecord* record);
    static UidRecord* getInstance();

private:
    char productName_[productNameSize];
    char serialNumber_[serialNumberSize];
    PartNumber partNumber_;
    uint8_t hwVersion_[4];
    uint8_t firmwareVersions_[firmwareVersionCount][8];
};

#include "hardware/UidRecord.hpp"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<UidRecord*> processRecord{nullptr};

void copyField(char* field, size_t fieldSize, const char* text)
{
    memset(field, 0, fieldSize);
    if (text != nullptr) {
        strncpy(field, text, fieldSize - 1);
    }
}

} // namespace

UidRecord::UidRecord() : partNumber_(defaultPartNumber)
{
    memset(productName_, 0, sizeof(productName_));
    memset(serialNumber_, 0, sizeof(serialNumber_));
    memset(hwVersion_, 0xFF, sizeof(hwVersion_));
    memset(firmwareVersions_, 0xFF, sizeof(firmwareVersions_));
}

PartNumber UidRecord::getProductPartNumberValue() const
{
    return partNumber_;
}

ErrorCode UidRecord::getProductName(char* buffer, uint32_t size) const
{
    if (buffer == nullptr || size < productNameSize) {
        return ErrorCode(3);
    }
    memset(buffer, 0, size);
    memcpy(buffer, productName_, productNameSize);
    buffer[productNameSize - 1] = '\0';
    return ErrorCode::success;
}

ErrorCode UidRecord::getProductSerialNumber(char* buffer, uint32_t size) const
{
    if (buffer == nullptr || size < serialNumberSize) {
        return ErrorCode(3);
    }
    memset(buffer, 0, size);
    memcpy(buffer, serialNumber_, serialNumberSize);
    buffer[serialNumberSize - 1] = '\0';
    return ErrorCode::success;
}

ErrorCode UidRecord::getHwVersion(uint8_t version[4]) const
{
    memcpy(version, hwVersion_, sizeof(hwVersion_));
    return ErrorCode::success;
}

ErrorCode UidRecord::getAdditionalFirmwareVersion(uint8_t version[8], uint8_t index) const
{
    if (index >= firmwareVersionCount) {
        return ErrorCode(3);
    }
    memcpy(version, firmwareVersions_[index], 8);
    return ErrorCode::success;
}

int UidRecord::formatFirmwareVersion(char* text, const uint8_t version[8])
{
    // Two little-endian words: major.minor.patch.build, then the revision in the low 24 bits.
    if (version[0] == 0xFF && version[1] == 0xFF && version[2] == 0xFF && version[3] == 0xFF) {
        text[0] = '\0';
        return 0;
    }
    const uint32_t revision = static_cast<uint32_t>(version[4]) | (static_cast<uint32_t>(version[5]) << 8) |
                              (static_cast<uint32_t>(version[6]) << 16);
    if (revision != 0) {
        return snprintf(text, 40, "%0d.%0d.%0db%0d r%0d", version[3], version[2], version[1], version[0],
                        static_cast<int>(revision));
    }
    return snprintf(text, 40, "%0d.%0d.%0db%0d", version[3], version[2], version[1], version[0]);
}

int UidRecord::formatHwVersion(char* text, const uint8_t version[4])
{
    const bool unset =
        (version[0] == 0xFF && version[1] == 0xFF && version[2] == 0xFF && version[3] == 0xFF) ||
        (version[0] == 0 && version[1] == 0 && version[2] == 0 && version[3] == 0);
    if (unset) {
        text[0] = '\0';
        return 0;
    }
    if (version[2] == 0) {
        return snprintf(text, 20, "V%0u%0u_0", version[0], version[1]);
    }
    return snprintf(text, 20, "V%0u%0u_%u", version[0], version[1], version[2]);
}

void UidRecord::setProductName(const char* name)
{
    copyField(productName_, sizeof(productName_), name);
}

void UidRecord::setProductSerialNumber(const char* serial)
{
    copyField(serialNumber_, sizeof(serialNumber_), serial);
}

void UidRecord::setHwVersion(const uint8_t version[4])
{
    memcpy(hwVersion_, version, sizeof(hwVersion_));
}

void UidRecord::setAdditionalFirmwareVersion(uint8_t index, const uint8_t version[8])
{
    if (index < firmwareVersionCount) {
        memcpy(firmwareVersions_[index], version, 8);
    }
}

void UidRecord::setInstance(UidRecord* record)
{
    processRecord.store(record);
}

UidRecord* UidRecord::getInstance()
{
    return processRecord.load();
}

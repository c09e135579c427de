/*
 * Builds an identity record starting from an all-0xFF buffer and writes each field at its offset
 * from UidRecordLayout. Texts are NUL-padded and cut to their width, byte arrays are copied as
 * they stand, and integers are stored little-endian. The record version decides whether the
 * hardware version is a four-byte word plus add-on words or two ASCII digits.
 */
#include "UidImageBuilder.hpp"

#include <algorithm>
#include <cstring>

using namespace UidRecordLayout;

namespace {

void putText(std::vector<uint8_t>& image, uint16_t offset, uint16_t width, const std::string& text)
{
    // The whole width is zeroed before the copy, so a 7-character text in a wider field ends in
    // NULs, while a text of the full width or longer gets no NUL.
    std::fill_n(image.begin() + offset, width, 0);
    std::copy_n(text.begin(), std::min<size_t>(text.size(), width), image.begin() + offset);
}

void putBytes(std::vector<uint8_t>& image, uint16_t offset, const uint8_t* bytes, size_t length)
{
    std::copy_n(bytes, length, image.begin() + offset);
}

void putLittleEndian(std::vector<uint8_t>& image, uint16_t offset, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        // Low byte first: the value 0x1234 written with 2 bytes becomes 34 12.
        image[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

} // namespace

std::vector<uint8_t> buildUidImage(const UidImageFields& fields)
{
    std::vector<uint8_t> image(recordSize, 0xFF);
    // The magic is cut to magicSize, and unlike putText a shorter one leaves the remaining bytes
    // erased rather than NUL.
    std::copy_n(fields.magic.begin(), std::min<size_t>(fields.magic.size(), magicSize),
                image.begin() + magicOffset);
    image[versionOffset] = fields.recordVersion;
    putText(image, productNameOffset, nameSize, fields.productName);
    putText(image, deviceLabelOffset, nameSize, fields.deviceLabel);
    // From firstWordHwVersion on, the hardware version is a four-byte word followed by the add-on
    // words.
    if (fields.recordVersion >= firstWordHwVersion) {
        putBytes(image, hwVersionOffset, fields.hwVersion.data(), hwVersionSize);
        for (size_t i = 0; i < fields.addonHwVersions.size(); ++i) {
            putBytes(image, static_cast<uint16_t>(addonHwVersionOffset + hwVersionSize * i),
                     fields.addonHwVersions[i].data(), hwVersionSize);
        }
    } else {
        // The older form keeps major and minor as ASCII digits: shortHwVersion(1, 0) gives '1'
        // then '0'.
        image[hwVersionDigitsOffset] = static_cast<uint8_t>('0' + fields.hwVersion[3]);
        image[hwVersionDigitsOffset + 1] = static_cast<uint8_t>('0' + fields.hwVersion[2]);
    }
    putText(image, accessoryPartNumberOffset, partNumberSize, fields.accessoryPartNumber);
    putText(image, productPartNumberOffset, partNumberSize, fields.productPartNumber);
    putLittleEndian(image, systemInformationOffset, fields.systemInformation, 4);
    putText(image, productSerialNumberOffset, serialNumberSize, fields.productSerialNumber);
    putText(image, accessorySerialNumberOffset, serialNumberSize, fields.accessorySerialNumber);
    putText(image, dateOfAssemblyOffset, assemblyFieldSize, fields.dateOfAssembly);
    putText(image, locationOfAssemblyOffset, assemblyFieldSize, fields.locationOfAssembly);
    putText(image, dateOfTestOffset, assemblyFieldSize, fields.dateOfTest);
    putText(image, locationOfTestOffset, assemblyFieldSize, fields.locationOfTest);
    putBytes(image, macAddressOffset, fields.macAddress.data(), macAddressSize);
    putBytes(image, ipAddressOffset, fields.ipAddress.data(), ipAddressSize);
    putLittleEndian(image, usbVendorIdOffset, fields.usbVendorId, 2);
    putLittleEndian(image, usbProductIdOffset, fields.usbProductId, 2);
    // Every entry is written, so empty entries store their 0xFF bytes explicitly.
    for (size_t i = 0; i < fields.firmwareVersions.size(); ++i) {
        putBytes(image, static_cast<uint16_t>(firmwareVersionOffset + firmwareVersionSize * i),
                 fields.firmwareVersions[i].data(), firmwareVersionSize);
    }
    return image;
}

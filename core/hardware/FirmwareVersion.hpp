#pragma once

#include <cstdint>
#include <cstring>

// A version as the identity record's firmware slots hold it: rc, hotfix, minor, major, then the
// revision as a little-endian 32-bit word. 0.0.255b255 marks a nightly build.
struct FirmwareVersion {
    uint8_t bytes[8] = {};

    uint8_t rc() const { return bytes[0]; }
    uint8_t hotfix() const { return bytes[1]; }
    uint8_t minor() const { return bytes[2]; }
    uint8_t major() const { return bytes[3]; }
    uint32_t revision() const
    {
        return static_cast<uint32_t>(bytes[4]) | static_cast<uint32_t>(bytes[5]) << 8 |
               static_cast<uint32_t>(bytes[6]) << 16 | static_cast<uint32_t>(bytes[7]) << 24;
    }

    static FirmwareVersion make(uint8_t major, uint8_t minor, uint8_t hotfix, uint8_t rc,
                                uint32_t revision = 0)
    {
        FirmwareVersion version;
        version.bytes[0] = rc;
        version.bytes[1] = hotfix;
        version.bytes[2] = minor;
        version.bytes[3] = major;
        for (int i = 0; i < 4; ++i) {
            version.bytes[4 + i] = static_cast<uint8_t>(revision >> (8 * i));
        }
        return version;
    }

    bool isNightly() const { return bytes[0] == 255 && bytes[1] == 255 && bytes[2] == 0 && bytes[3] == 0; }
    bool isZero() const
    {
        static const uint8_t zero[8] = {};
        return std::memcmp(bytes, zero, sizeof bytes) == 0;
    }
    // major, minor, hotfix and rc; the revision does not count.
    bool sameRelease(const FirmwareVersion& other) const { return std::memcmp(bytes, other.bytes, 4) == 0; }
    bool operator==(const FirmwareVersion& other) const { return std::memcmp(bytes, other.bytes, 8) == 0; }
};

// The seven board firmware components, each with the identity-record slot of its installed version.
enum class FirmwareComponent : uint8_t {
    Kinetis = 0,
    Stm32 = 1,
    InputSii = 2,
    OutputSii = 3,
    InputDp = 4,
    OutputDp = 5,
    OutputDpNew = 6,
};
constexpr unsigned firmwareComponentCount = 7;

// The slots of the board components (3, 8 to 13), indexed by component.
constexpr uint8_t firmwareComponentSlot(unsigned component)
{
    constexpr uint8_t slots[firmwareComponentCount] = {3, 8, 9, 10, 11, 12, 13};
    return component < firmwareComponentCount ? slots[component] : 0;
}

// Slots of the system software.
namespace FirmwareSlot {
constexpr uint8_t package = 0;
constexpr uint8_t core = 1;
constexpr uint8_t menu = 2;
constexpr uint8_t panelController = 4;
constexpr uint8_t web = 5;
constexpr uint8_t libraries = 6;
constexpr uint8_t bootLoader = 7;
} // namespace FirmwareSlot

// The six images of the package that the boards' digests are checked against.
enum class FirmwareImageId : uint8_t {
    Stm32 = 0,
    Sii9396Tx = 1,
    Sii9396Rx = 2,
    Mcdp2900 = 3,
    DpAsic = 4,
    DpNewAsic = 5,
};
constexpr unsigned firmwareImageCount = 6;

namespace FirmwarePackage {
constexpr const char* directory = "/usr/share/firmware/main";
constexpr const char* fuConfig = "/usr/share/firmware/main/fu_config.xml";
constexpr const char* versionXml = "/usr/share/firmware/main/version.xml";
constexpr const char* kinetisImage = "/usr/share/firmware/main/kinetis_fw.bin";

// Null for a number that is no image.
inline const char* imagePath(unsigned id)
{
    static const char* const paths[firmwareImageCount] = {
        "/usr/share/firmware/main/stm32_fw.bin",   "/usr/share/firmware/main/Si9396Tx.bin",
        "/usr/share/firmware/main/Si9396Rx.bin",   "/usr/share/firmware/main/mcdp2900.bin",
        "/usr/share/firmware/main/dp_asic_fw.bin", "/usr/share/firmware/main/dp_new_asic_fw.bin"};
    return id < firmwareImageCount ? paths[id] : nullptr;
}
} // namespace FirmwarePackage

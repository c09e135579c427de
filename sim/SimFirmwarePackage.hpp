#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "UidImageBuilder.hpp"

// The firmware package of the simulated system image in <root>/usr/share/firmware/main: the
// seven image files with fixed pseudo-random contents and a fu_config.xml that names their
// versions. The default identity record carries the same versions, so that a default boot
// finds every board up to date.
namespace SimFirmwarePackage {

struct Entry {
    const char* file; // file name in the package directory
    uint8_t slot;     // the identity-record slot holding the installed version
    UidFirmwareEntry version;
    uint32_t size; // bytes of the image; 0 for a description-only entry
};

// The package's own version (slot 0), then the images, then the system software rows.
const std::vector<Entry>& entries();
// count fixed pseudo-random bytes from a non-zero seed, the same in every process.
std::vector<uint8_t> noiseBytes(uint32_t seed, size_t count);
// The bytes of a package image by file name (e.g. "stm32_fw.bin"); empty for another name.
std::vector<uint8_t> imageBytes(const std::string& file);
// The 20 digest bytes of a package image as the image table and the boards' reports hold them;
// empty for another name.
std::string imageDigest(const std::string& file);
// The fu_config.xml text of the package.
std::string fuConfigText();
// Writes what is missing of the package under the host directory root; "" or what failed.
std::string layOut(const std::string& root);
// Records the package versions in the identity record's firmware slots.
void applyVersions(UidImageFields& fields);

} // namespace SimFirmwarePackage

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/firmware/FirmwarePackageReader.hpp"

// The first byte picks the description format (even: fu_config.xml, odd: version.xml); the
// rest is the description text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    FirmwarePackageDescription description;
    const bool parsed = (data[0] & 1) == 0 ? FirmwarePackageReader::parseFuConfig(text, description)
                                           : FirmwarePackageReader::parseVersionXml(text, description);
    if (parsed) {
        for (const auto& file : description.files) {
            if (file.name.empty()) {
                __builtin_trap(); // nameless entries are skipped
            }
        }
    }
    FirmwareVersion version;
    (void)FirmwarePackageReader::parseVersionAttribute(text.c_str(), version);
    return 0;
}

#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "FileDescriptor/RegularFile.hpp"
#include "hardware/FirmwareVersion.hpp"

class Log;

// What a package description says: the package's own version and one version per named file.
struct FirmwarePackageDescription {
    struct File {
        std::string name;
        FirmwareVersion version;
    };

    bool hasPackageVersion = false;
    FirmwareVersion packageVersion;
    // Usable entries only, in document order (archives of version.xml flattened in place).
    std::vector<File> files;
};

// Reads the two formats of the package description. The text is outside input: a description
// that is empty, larger than maxDescriptionSize, no regular file (a FIFO), nested deeper than
// maxDescriptionDepth or not well-formed counts as missing; entries without a name and versions lacking a
// field or holding a number above 255 are skipped.
namespace FirmwarePackageReader {

constexpr size_t maxDescriptionSize = maximumReadFileSize;
// Elements open at once, the root included. fu_config.xml is three levels deep; version.xml
// about forty at the deepest archive nesting its reader still follows (16). The parser recurses
// per level, so the bound keeps it far from the end of any thread's stack.
constexpr size_t maxDescriptionDepth = 64;

enum class Format { None, FuConfig, VersionXml };

// fu_config.xml: PACKAGE with version/revision attributes, PACKAGE/FILES/FILE elements.
bool parseFuConfig(const std::string& text, FirmwarePackageDescription& description);
// version.xml: package/packageVersion/version and package/files with nested archives.
bool parseVersionXml(const std::string& text, FirmwarePackageDescription& description);

// Reads fu_config.xml, else version.xml, from the package directory; logs (source "SW") the
// level-3 lines of a missing, empty or unusable file. None when neither gives a description.
Format read(FirmwarePackageDescription& description, Log& log);

// The version text of an attribute, "'value'; '1.13.0b6'; ''; ''"; false unless all four
// numbers read and each fits a byte.
bool parseVersionAttribute(const char* text, FirmwareVersion& version);
// "'value'; '1234'; ''; ''"; false unless the number reads and fits 32 bits.
bool parseRevisionAttribute(const char* text, uint32_t& revision);

} // namespace FirmwarePackageReader

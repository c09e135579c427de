#include "app/firmware/FirmwarePackageReader.hpp"

#include <cctype>
#include <cstring>
#include <exception>
#include <rapidxml.hpp>

#include "FileDescriptor/File.hpp"
#include "Log/Log.hpp"

namespace {

using Node = rapidxml::xml_node<char>;

// Matches text against a pattern of literal characters, blanks (any run of white space,
// also none) and %u (a decimal number of at most 32 bits). Like sscanf it answers how many
// numbers were read before the first mismatch.
unsigned scanNumbers(const char* text, const char* pattern, uint32_t* numbers, unsigned capacity)
{
    unsigned count = 0;
    while (*pattern != '\0') {
        if (std::isspace(static_cast<unsigned char>(*pattern)) != 0) {
            while (std::isspace(static_cast<unsigned char>(*text)) != 0) {
                ++text;
            }
            ++pattern;
            continue;
        }
        if (pattern[0] == '%' && pattern[1] == 'u') {
            while (std::isspace(static_cast<unsigned char>(*text)) != 0) {
                ++text;
            }
            if (std::isdigit(static_cast<unsigned char>(*text)) == 0 || count == capacity) {
                return count;
            }
            uint64_t value = 0;
            while (std::isdigit(static_cast<unsigned char>(*text)) != 0) {
                value = value * 10 + static_cast<uint64_t>(*text - '0');
                if (value > 0xFFFFFFFFull) {
                    return count;
                }
                ++text;
            }
            numbers[count++] = static_cast<uint32_t>(value);
            pattern += 2;
            continue;
        }
        if (*text != *pattern) {
            return count;
        }
        ++text;
        ++pattern;
    }
    return count;
}

// A decimal number of at most 255 in an element's text, surrounded by blanks at most.
bool readByte(const Node* parent, const char* name, uint8_t& value)
{
    const Node* node = parent != nullptr ? parent->first_node(name) : nullptr;
    if (node == nullptr) {
        return false;
    }
    uint32_t number = 0;
    const char* text = node->value();
    if (scanNumbers(text, " %u", &number, 1) != 1 || number > 255) {
        return false;
    }
    value = static_cast<uint8_t>(number);
    return true;
}

// A version element with major, minor, hotfix and rc children, every one present.
bool readVersionElement(const Node* version, FirmwareVersion& out)
{
    uint8_t major = 0, minor = 0, hotfix = 0, rc = 0;
    if (version == nullptr || !readByte(version, "major", major) || !readByte(version, "minor", minor) ||
        !readByte(version, "hotfix", hotfix) || !readByte(version, "rc", rc)) {
        return false;
    }
    out = FirmwareVersion::make(major, minor, hotfix, rc);
    return true;
}

// rapidxml parses in place and wants a terminated, writable buffer; its errors arrive as
// exceptions, which end here.
template <typename Walk> bool parseDocument(const std::string& text, Walk walk)
{
    if (text.empty() || text.size() > FirmwarePackageReader::maxDescriptionSize) {
        return false;
    }
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    try {
        rapidxml::xml_document<char> document;
        document.parse<0>(buffer.data());
        return walk(document);
    } catch (const std::exception&) {
        return false;
    }
}

void scanVersionXmlFiles(const Node* files, FirmwarePackageDescription& description, unsigned depth)
{
    // Archives nest; a description that nests deeper than any real package is cut off.
    if (files == nullptr || depth > 16) {
        return;
    }
    for (const Node* file = files->first_node("file"); file != nullptr; file = file->next_sibling("file")) {
        if (const Node* firmware = file->first_node("firmwareVersion"); firmware != nullptr) {
            const Node* name = file->first_node("name");
            if (name == nullptr || name->value_size() == 0) {
                continue;
            }
            FirmwareVersion version;
            bool usable = false;
            if (const Node* element = firmware->first_node("version"); element != nullptr) {
                if (!readVersionElement(element, version)) {
                    continue;
                }
                usable = true;
            }
            const Node* control = firmware->first_node("versionControlSystem");
            const Node* type = control != nullptr ? control->first_node("type") : nullptr;
            if (type != nullptr && std::strstr(type->value(), "SVN_REVISION") != nullptr) {
                const Node* value = control->first_node("value");
                uint32_t revision = 0;
                if (value != nullptr && scanNumbers(value->value(), " %u", &revision, 1) == 1) {
                    version = FirmwareVersion::make(version.major(), version.minor(), version.hotfix(),
                                                    version.rc(), revision);
                    usable = true;
                }
            }
            if (usable) {
                description.files.push_back({name->value(), version});
            }
        } else if (const Node* archive = file->first_node("archive"); archive != nullptr) {
            scanVersionXmlFiles(archive, description, depth + 1);
        }
    }
}

// The whole file, or empty when it does not open, is empty or is too large.
std::string readDescription(const char* path)
{
    File file;
    if (file.open(path, File::ReadOnly) != 0) {
        return {};
    }
    const off_t size = file.getSize();
    if (size <= 0 || static_cast<uint64_t>(size) > FirmwarePackageReader::maxDescriptionSize) {
        return {};
    }
    std::string text(static_cast<size_t>(size), '\0');
    if (file.readAll(text.data(), text.size()) != static_cast<int>(text.size())) {
        return {};
    }
    return text;
}

} // namespace

namespace FirmwarePackageReader {

bool parseVersionAttribute(const char* text, FirmwareVersion& version)
{
    uint32_t numbers[4] = {};
    if (text == nullptr || scanNumbers(text, "'value'; '%u.%u.%ub%u'; ''; ''", numbers, 4) != 4) {
        return false;
    }
    for (uint32_t number : numbers) {
        if (number > 255) {
            return false;
        }
    }
    version = FirmwareVersion::make(static_cast<uint8_t>(numbers[0]), static_cast<uint8_t>(numbers[1]),
                                    static_cast<uint8_t>(numbers[2]), static_cast<uint8_t>(numbers[3]));
    return true;
}

bool parseRevisionAttribute(const char* text, uint32_t& revision)
{
    return text != nullptr && scanNumbers(text, "'value'; '%u'; ''; ''", &revision, 1) == 1;
}

bool parseFuConfig(const std::string& text, FirmwarePackageDescription& description)
{
    description = FirmwarePackageDescription();
    return parseDocument(text, [&description](rapidxml::xml_document<char>& document) {
        const Node* package = document.first_node("PACKAGE");
        if (package == nullptr) {
            return true; // well-formed, but names no version: the caller finds nothing
        }
        const auto readVersion = [](const Node* node, FirmwareVersion& version) {
            bool usable = false;
            version = FirmwareVersion();
            if (const auto* attribute = node->first_attribute("version"); attribute != nullptr) {
                usable = parseVersionAttribute(attribute->value(), version);
            }
            uint32_t revision = 0;
            if (const auto* attribute = node->first_attribute("revision");
                attribute != nullptr && parseRevisionAttribute(attribute->value(), revision)) {
                version = FirmwareVersion::make(version.major(), version.minor(), version.hotfix(),
                                                version.rc(), revision);
                usable = true;
            }
            return usable;
        };
        if (const auto* attribute = package->first_attribute("version");
            attribute != nullptr && parseVersionAttribute(attribute->value(), description.packageVersion)) {
            uint32_t revision = 0;
            if (const auto* rev = package->first_attribute("revision");
                rev != nullptr && parseRevisionAttribute(rev->value(), revision)) {
                const FirmwareVersion& v = description.packageVersion;
                description.packageVersion =
                    FirmwareVersion::make(v.major(), v.minor(), v.hotfix(), v.rc(), revision);
            }
            description.hasPackageVersion = true;
        }
        const Node* files = package->first_node("FILES");
        for (const Node* file = files != nullptr ? files->first_node("FILE") : nullptr; file != nullptr;
             file = file->next_sibling("FILE")) {
            const auto* name = file->first_attribute("file");
            if (name == nullptr || name->value_size() == 0) {
                continue;
            }
            FirmwareVersion version;
            if (readVersion(file, version)) {
                description.files.push_back({name->value(), version});
            }
        }
        return true;
    });
}

bool parseVersionXml(const std::string& text, FirmwarePackageDescription& description)
{
    description = FirmwarePackageDescription();
    return parseDocument(text, [&description](rapidxml::xml_document<char>& document) {
        const Node* package = document.first_node("package");
        if (package == nullptr) {
            return true;
        }
        const Node* packageVersion = package->first_node("packageVersion");
        if (packageVersion != nullptr &&
            readVersionElement(packageVersion->first_node("version"), description.packageVersion)) {
            description.hasPackageVersion = true;
        }
        scanVersionXmlFiles(package->first_node("files"), description, 0);
        return true;
    });
}

Format read(FirmwarePackageDescription& description, Log& log)
{
    if (parseFuConfig(readDescription(FirmwarePackage::fuConfig), description)) {
        return Format::FuConfig;
    }
    log.log(3, "SW", 0, "Bootloader: missing or empty fu_config.xml");
    if (parseVersionXml(readDescription(FirmwarePackage::versionXml), description)) {
        return Format::VersionXml;
    }
    log.log(3, "SW", 0, "Bootloader: missing or empty version.xml");
    description = FirmwarePackageDescription();
    return Format::None;
}

} // namespace FirmwarePackageReader

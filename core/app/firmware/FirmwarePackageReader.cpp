/*
 * Reads a firmware package description from one of two XML formats into a
 * FirmwarePackageDescription. read tries fu_config.xml, then version.xml; each text goes through
 * parseDocument, which refuses empty, oversized or too deeply nested text, copies it into a
 * terminated buffer for rapidxml and runs a walk specific to the format. Every number in element
 * texts and attribute strings passes through scanNumbers, a small sscanf-like matcher. readByte
 * and readVersionElement build the four-byte versions, and a revision read separately is laid over
 * whatever major, minor, hotfix and rc were already read.
 */
#include "app/firmware/FirmwarePackageReader.hpp"

#include <cctype>
#include <cstring>
#include <exception>
#include <rapidxml.hpp>

#include "FileDescriptor/RegularFile.hpp"
#include "Log/Log.hpp"

namespace {

using Node = rapidxml::xml_node<char>;

// Matches text against a pattern of literal characters, blanks (any run of white space,
// also none) and %u (a decimal number of at most 32 bits). Like sscanf it answers how many
// numbers were read before the first mismatch.
unsigned scanNumbers(const char* text, const char* pattern, uint32_t* numbers, unsigned capacity)
{
    // count is also the index of the next free slot in numbers; it is returned at every exit, so
    // callers compare it with the number of %u in their pattern.
    unsigned count = 0;
    while (*pattern != '\0') {
        // A blank in the pattern consumes any run of blanks in the text, including none: " %u"
        // matches "7", "  7" and "\n7" alike.
        if (std::isspace(static_cast<unsigned char>(*pattern)) != 0) {
            while (std::isspace(static_cast<unsigned char>(*text)) != 0) {
                ++text;
            }
            ++pattern;
            continue;
        }
        if (pattern[0] == '%' && pattern[1] == 'u') {
            // Blanks before a number are skipped even without a blank in the pattern, as sscanf
            // does for %u.
            while (std::isspace(static_cast<unsigned char>(*text)) != 0) {
                ++text;
            }
            // With no digit here, or no free slot left, the scan stops: a sign or an "0x" prefix
            // reads no number.
            if (std::isdigit(static_cast<unsigned char>(*text)) == 0 || count == capacity) {
                return count;
            }
            // Accumulating in 64 bits lets the test catch overflow after each digit: "4294967296"
            // passes 0xFFFFFFFF on its last digit and returns without storing anything.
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
        // Literal characters must match exactly; a text that ends early meets its '\0' here and
        // stops the scan.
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
    // A null parent and a missing child both answer false, so callers can pass the result of
    // first_node without checking it.
    const Node* node = parent != nullptr ? parent->first_node(name) : nullptr;
    if (node == nullptr) {
        return false;
    }
    uint32_t number = 0;
    const char* text = node->value();
    // A value such as 256 reads as a number but is refused here rather than truncated to a byte.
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
    // The chain stops at the first missing or bad child, and out is written only after all four
    // have read.
    if (version == nullptr || !readByte(version, "major", major) || !readByte(version, "minor", minor) ||
        !readByte(version, "hotfix", hotfix) || !readByte(version, "rc", rc)) {
        return false;
    }
    out = FirmwareVersion::make(major, minor, hotfix, rc);
    return true;
}

// Only these four count as blanks, unlike std::isspace, which also takes '\v' and '\f'.
bool isXmlSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// A name runs until a blank, '/', '>', '?' or the end of the text; any other character, '<'
// included, continues it.
bool isElementNameChar(char c)
{
    return c != '\0' && !isXmlSpace(c) && c != '/' && c != '>' && c != '?';
}

// Attribute names also stop at '<', '=' and '!', so in "a=" the name ends at the '='.
bool isAttributeNameChar(char c)
{
    return isElementNameChar(c) && c != '<' && c != '=' && c != '!';
}

// Moves text past the next occurrence of mark; false when the text ends first.
bool skipPast(const char*& text, const char* mark)
{
    const char* found = std::strstr(text, mark);
    if (found == nullptr) {
        return false;
    }
    // Leaves text just past the mark: "x?>y" searched for "?>" leaves text at "y".
    text = found + std::strlen(mark);
    return true;
}

// Past a DOCTYPE's closing '>', a bracketed internal subset skipped whole.
bool skipDoctype(const char*& text)
{
    // Only a '>' outside brackets ends the declaration: in "a [<!ENTITY x 'y'>]>" the inner loop
    // skips to the matching ']', so the entity's '>' does not count.
    while (*text != '>') {
        if (*text == '\0') {
            return false;
        }
        if (*text++ == '[') {
            // text advances after each character, so when the count drops to zero it already
            // stands past the closing ']'.
            for (int brackets = 1; brackets > 0; ++text) {
                if (*text == '\0') {
                    return false;
                }
                brackets += *text == '[' ? 1 : *text == ']' ? -1 : 0;
            }
        }
    }
    ++text;
    return true;
}

// rapidxml descends once per open element and has no limit of its own: a deep enough text
// overflows the stack. This reads the text the way rapidxml does with our flags (comments,
// CDATA, processing instructions, DOCTYPE and quoted attribute values skipped as it skips them,
// a text ending at the first NUL as its buffer does) and counts the elements left open. Where
// rapidxml would stop with an error the scan stops too: the parse cannot get deeper than that.
bool nestsDeeperThan(const std::string& document, size_t limit)
{
    const char* text = document.c_str();
    // Counts elements opened with '>' and not yet closed; self-closing elements never add to it.
    size_t depth = 0;
    const auto skipSpace = [&text] {
        while (isXmlSpace(*text)) {
            ++text;
        }
    };
    while (*text != '\0') {
        if (*text++ != '<') {
            continue;
        }
        // A close tag's name is not compared with the open one; only the count matters for depth.
        if (*text == '/') {
            if (depth == 0) {
                return false;
            }
            ++text;
            while (isElementNameChar(*text)) {
                ++text;
            }
            skipSpace();
            if (*text != '>') {
                return false;
            }
            ++text;
            --depth;
            continue;
        }
        if (*text == '?') {
            if (!skipPast(++text, "?>")) {
                return false;
            }
            continue;
        }
        if (*text == '!') {
            bool closed = true;
            // Comment and CDATA are tried before the generic "<!" case, which would otherwise end
            // a comment at its first '>'.
            if (std::strncmp(text, "!--", 3) == 0) {
                closed = skipPast(text += 3, "-->");
            } else if (std::strncmp(text, "![CDATA[", 8) == 0) {
                closed = skipPast(text += 8, "]]>");
            } else if (std::strncmp(text, "!DOCTYPE", 8) == 0 && isXmlSpace(text[8])) {
                // Nine characters: "!DOCTYPE" plus the blank that must follow it.
                closed = skipDoctype(text += 9);
            } else {
                // Any other "<!" declaration ends at the next '>'.
                closed = skipPast(++text, ">");
            }
            if (!closed) {
                return false;
            }
            continue;
        }
        const char* name = text;
        while (isElementNameChar(*text)) {
            ++text;
        }
        // A '<' followed directly by a blank or '>' has no element name.
        if (text == name) {
            return false;
        }
        skipSpace();
        // Each attribute is a name, '=', then a value in matching quotes found with strchr, so a
        // '>' inside the value does not end the tag: <a x="1>2"> opens one element.
        while (isAttributeNameChar(*text)) {
            while (isAttributeNameChar(*text)) {
                ++text;
            }
            skipSpace();
            if (*text != '=') {
                return false;
            }
            ++text;
            skipSpace();
            const char quote = *text;
            if (quote != '\'' && quote != '"') {
                return false;
            }
            const char* end = std::strchr(text + 1, quote);
            if (end == nullptr) {
                return false;
            }
            text = end + 1;
            skipSpace();
        }
        if (*text == '>') {
            ++text;
            // Answers as soon as one element passes the limit: with a limit of 64, the 65th nested
            // open tag returns true without reading further.
            if (++depth > limit) {
                return true;
            }
        } else if (text[0] == '/' && text[1] == '>') {
            text += 2;
        } else {
            return false;
        }
    }
    // The text ended within the limit; elements still open at its end do not matter here.
    return false;
}

// rapidxml parses in place and wants a terminated, writable buffer; its errors arrive as
// exceptions, which end here. A description nested deeper than any real one is refused before
// it reaches the parser.
template <typename Walk> bool parseDocument(const std::string& text, Walk walk)
{
    if (text.empty() || text.size() > FirmwarePackageReader::maxDescriptionSize ||
        nestsDeeperThan(text, FirmwarePackageReader::maxDescriptionDepth)) {
        return false;
    }
    // rapidxml's node names and values point into this buffer, so they are valid only during walk;
    // the walks keep what they need as std::string copies.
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

// depth is the archive nesting level: the top files list is 0 and each archive adds one.
void scanVersionXmlFiles(const Node* files, FirmwarePackageDescription& description, unsigned depth)
{
    // Archives nest; a description that nests deeper than any real package is cut off.
    if (files == nullptr || depth > 16) {
        return;
    }
    // A file with a firmwareVersion child is read as an entry; an archive child is followed only
    // when there is no firmwareVersion.
    for (const Node* file = files->first_node("file"); file != nullptr; file = file->next_sibling("file")) {
        if (const Node* firmware = file->first_node("firmwareVersion"); firmware != nullptr) {
            const Node* name = file->first_node("name");
            if (name == nullptr || name->value_size() == 0) {
                continue;
            }
            FirmwareVersion version;
            bool usable = false;
            // A present but incomplete version element drops the file even if a revision would
            // read; an absent one leaves the default version and lets a revision alone make the
            // entry usable.
            if (const Node* element = firmware->first_node("version"); element != nullptr) {
                if (!readVersionElement(element, version)) {
                    continue;
                }
                usable = true;
            }
            const Node* control = firmware->first_node("versionControlSystem");
            const Node* type = control != nullptr ? control->first_node("type") : nullptr;
            // strstr only needs the type text to contain SVN_REVISION, so blanks around it pass.
            if (type != nullptr && std::strstr(type->value(), "SVN_REVISION") != nullptr) {
                const Node* value = control->first_node("value");
                uint32_t revision = 0;
                if (value != nullptr && scanNumbers(value->value(), " %u", &revision, 1) == 1) {
                    version = FirmwareVersion::make(version.major(), version.minor(), version.hotfix(),
                                                    version.rc(), revision);
                    usable = true;
                }
            }
            // A file with neither a readable version nor a revision is left out.
            if (usable) {
                description.files.push_back({name->value(), version});
            }
        } else if (const Node* archive = file->first_node("archive"); archive != nullptr) {
            scanVersionXmlFiles(archive, description, depth + 1);
        }
    }
}

// The whole file, or empty when it is missing, empty, too large or no regular file (a FIFO).
std::string readDescription(const char* path)
{
    std::string text;
    // Any nonzero result gives the empty string, which parseDocument refuses before parsing.
    if (readRegularFile(path, text, FirmwarePackageReader::maxDescriptionSize) != 0) {
        return {};
    }
    return text;
}

} // namespace

namespace FirmwarePackageReader {

bool parseVersionAttribute(const char* text, FirmwareVersion& version)
{
    uint32_t numbers[4] = {};
    // "'value'; '1.13.0b6'; ''; ''" fills 1, 13, 0 and 6; the pattern's blanks accept any spacing
    // after each ';'.
    if (text == nullptr || scanNumbers(text, "'value'; '%u.%u.%ub%u'; ''; ''", numbers, 4) != 4) {
        return false;
    }
    // Numbers are read with up to 32 bits, so the byte range is checked here: "1.300.0b1" reads
    // four numbers but is refused.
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
    // Reset first so a failed parse, or one that finds nothing, keeps no entries from an earlier
    // call.
    description = FirmwarePackageDescription();
    return parseDocument(text, [&description](rapidxml::xml_document<char>& document) {
        const Node* package = document.first_node("PACKAGE");
        if (package == nullptr) {
            return true; // well-formed, but names no version: the caller finds nothing
        }
        // A FILE counts when its version attribute parses or its revision does; with a revision
        // alone, major to rc stay at the defaults.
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
        // The package revision is applied only when the version attribute parsed; a revision alone
        // leaves hasPackageVersion false.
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
        // FILE elements are taken only from a FILES child; without one the list stays empty but
        // the parse still succeeds.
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
        // hasPackageVersion is set only for a complete version element.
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
    // A missing file gives empty text and fails here just as a malformed one does; either way the
    // reader falls back to version.xml and logs the same line.
    if (parseFuConfig(readDescription(FirmwarePackage::fuConfig), description)) {
        return Format::FuConfig;
    }
    log.log(3, "SW", 0, "Bootloader: missing or empty fu_config.xml");
    if (parseVersionXml(readDescription(FirmwarePackage::versionXml), description)) {
        return Format::VersionXml;
    }
    log.log(3, "SW", 0, "Bootloader: missing or empty version.xml");
    // Both parsers already reset description on entry; this keeps None paired with an empty
    // description whatever they left.
    description = FirmwarePackageDescription();
    return Format::None;
}

} // namespace FirmwarePackageReader

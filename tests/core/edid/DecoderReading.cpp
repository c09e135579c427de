#include "DecoderReading.hpp"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

constexpr const char* kTypeITimings = "Video Timing Modes Type 1 - Detailed Timings Data Block";
// Follows the data block collection at the same indent, but is no data block.
constexpr const char* kCtaTimings = "Detailed Timing Descriptors";

bool startsWith(const std::string& line, const char* prefix)
{
    // rfind from position 0 can only match at the start, so this tests for a prefix without
    // scanning the rest of the line.
    return line.rfind(prefix, 0) == 0;
}

size_t indentOf(const std::string& line)
{
    const size_t first = line.find_first_not_of(' ');
    // A blank or all-space line counts its whole length, so an empty line has indent 0.
    return first == std::string::npos ? line.size() : first;
}

// "    Manufacturer: AOC" -> "AOC" for the given label.
std::optional<std::string> valueAfter(const std::string& line, const std::string& label)
{
    const size_t at = line.find(label);
    // The label must start at the line's first non-space character; a label met later in the text
    // does not count, and find only looks at its first occurrence.
    if (at == std::string::npos || indentOf(line) != at) {
        return std::nullopt;
    }
    return line.substr(at + label.size());
}

// "Block 2, CTA-861 Extension Block:" -> 2 and the title.
bool parseBlockHeader(const std::string& line, int& number, std::string& title)
{
    int consumed = 0;
    // %n is stored only if ", " matched, so consumed stays 0 for a bare "Block 2". An empty line
    // fails sscanf first, so back() is never reached on it. For "Block 2, CTA-861 Extension
    // Block:" consumed is 9, and the title drops the final ':'.
    if (std::sscanf(line.c_str(), "Block %d, %n", &number, &consumed) != 1 || consumed == 0 ||
        line.back() != ':') {
        return false;
    }
    title = line.substr(static_cast<size_t>(consumed), line.size() - static_cast<size_t>(consumed) - 1);
    return true;
}

// "1920x1080i  60.000000 Hz ... 148.500000 MHz ..." after a timing line's label.
std::optional<DecoderReading::Timing> parseTimingText(const std::string& line, size_t at)
{
    DecoderReading::Timing timing;
    const char* rest = line.c_str() + at;
    int size = 0;
    // %n marks the end of the vertical size, so an 'i' right after it flags interlace and is
    // skipped before the refresh rate is read.
    if (std::sscanf(rest, " %ux%u%n", &timing.horizontal, &timing.vertical, &size) != 2) {
        return std::nullopt;
    }
    rest += size;
    timing.interlaced = *rest == 'i';
    if (std::sscanf(rest + (timing.interlaced ? 1 : 0), " %lf Hz", &timing.refreshHz) != 1) {
        return std::nullopt;
    }
    // The pixel clock is the number just before the first " MHz", found by stepping back to the
    // space ahead of it. The kHz value is read the same way but is optional and keeps its default
    // when missing.
    const size_t mhz = line.find(" MHz");
    const size_t start = mhz == std::string::npos ? std::string::npos : line.rfind(' ', mhz - 1);
    if (start == std::string::npos) {
        return std::nullopt;
    }
    timing.pixelClockMhz = std::strtod(line.c_str() + start + 1, nullptr);
    const size_t khz = line.find(" kHz");
    const size_t khzStart = khz == std::string::npos ? std::string::npos : line.rfind(' ', khz - 1);
    if (khzStart != std::string::npos) {
        timing.horizontalKhz = std::strtod(line.c_str() + khzStart + 1, nullptr);
    }
    return timing;
}

// "    DTD 1:  1920x1080i  60.000000 Hz  16:9 ... 148.500000 MHz (...)"; the number may be padded.
std::optional<DecoderReading::Timing> parseDtd(const std::string& line, unsigned& number)
{
    int consumed = 0;
    // The leading space in the format skips the padding in "DTD  2:"; consumed is nonzero only
    // once the ':' matched, and the timing text is read from just after it.
    if (!startsWith(line, "    DTD ") || std::sscanf(line.c_str() + 8, " %u:%n", &number, &consumed) != 1 ||
        consumed == 0) {
        return std::nullopt;
    }
    return parseTimingText(line, 8 + static_cast<size_t>(consumed));
}

// "    VIC  16:  1920x1080 ..."
std::optional<DecoderReading::Timing> parseVic(const std::string& line, unsigned& vic)
{
    int consumed = 0;
    // "    VIC" is 7 characters, and as with DTDs, padding before the number is skipped.
    if (!startsWith(line, "    VIC") || std::sscanf(line.c_str() + 7, " %u:%n", &vic, &consumed) != 1 ||
        consumed == 0) {
        return std::nullopt;
    }
    return parseTimingText(line, 7 + static_cast<size_t>(consumed));
}

} // namespace

std::optional<DecoderReading> parseDecoderReading(const std::string& text)
{
    DecoderReading reading;
    std::istringstream in(text);
    std::string line;
    int block = -1;        // block section being read
    std::string dataBlock; // CTA data block being read
    bool seenBase = false;
    unsigned typeIBlocks = 0; // Type I timing blocks met in the DisplayID block being read
    std::string title;
    int number = 0;

    while (std::getline(in, line)) {
        // Everything from the decoder's own warning, failure or conformity summary onward is not
        // block content.
        if (line == "Warnings:" || line == "Failures:" || startsWith(line, "EDID conformity")) {
            break;
        }
        if (parseBlockHeader(line, number, title)) {
            block = number;
            reading.blockKinds[static_cast<unsigned>(block)] = title;
            seenBase = seenBase || block == 0;
            dataBlock.clear();
            if (title == "CTA-861 Extension Block") {
                // operator[] inserts an empty entry, so the lookup further down treats this block
                // as CTA even if none of its lines fills anything.
                reading.ctaBlocks[static_cast<unsigned>(block)];
            }
            if (title == "DisplayID Extension Block") {
                reading.displayIdBlocks[static_cast<unsigned>(block)];
                typeIBlocks = 0;
            }
            continue;
        }
        if (block == 0) {
            if (auto value = valueAfter(line, "Manufacturer: ")) {
                reading.manufacturer = *value;
            } else if (auto model = valueAfter(line, "Model: ")) {
                // std::stoul throws on a value that does not start with a number, and that
                // exception leaves this function.
                reading.model = static_cast<unsigned>(std::stoul(*model));
            } else if (auto version = valueAfter(line, "EDID Structure Version & Revision: ")) {
                reading.version = *version;
            } else if (auto name = valueAfter(line, "Display Product Name: ")) {
                // Quoted: 'name'
                if (!reading.monitorName && name->size() >= 2) {
                    // Only the first product name is kept, with its two quote characters removed.
                    reading.monitorName = name->substr(1, name->size() - 2);
                }
            } else if (auto extensions = valueAfter(line, "Extension blocks: ")) {
                reading.declaredExtensions = static_cast<unsigned>(std::stoul(*extensions));
            } else if (startsWith(line, "Checksum: ")) {
                // A checksum line counts as correct unless the decoder added a "should be"
                // correction.
                reading.baseChecksumOk = line.find("should be") == std::string::npos;
            } else {
                unsigned dtdNumber = 0;
                if (auto dtd = parseDtd(line, dtdNumber)) {
                    // emplace keeps the first DTD stored under a number, so a later one with the
                    // same number, here or in a CTA block, does not replace it.
                    reading.dtds.emplace(dtdNumber, *dtd);
                    if (!reading.firstTiming && dtdNumber == 1) {
                        reading.firstTiming = dtd;
                    }
                }
            }
            continue;
        }
        auto displayId = reading.displayIdBlocks.find(static_cast<unsigned>(block));
        if (displayId != reading.displayIdBlocks.end()) {
            if (indentOf(line) == 2) {
                dataBlock = line.substr(2, line.size() - 3);
                typeIBlocks += dataBlock == kTypeITimings ? 1 : 0;
                displayId->second.hasTypeITimings |= typeIBlocks > 0;
                continue;
            }
            // Only the first Type I block counts.
            if (dataBlock == kTypeITimings && typeIBlocks == 1 && startsWith(line, "    DTD:") &&
                !displayId->second.preferred && line.find("preferred)") != std::string::npos) {
                // Offset 8 is just past "    DTD:", and once preferred is set, later matching
                // lines are skipped.
                displayId->second.preferred = parseTimingText(line, 8);
            }
            continue;
        }
        auto cta = reading.ctaBlocks.find(static_cast<unsigned>(block));
        if (cta == reading.ctaBlocks.end()) {
            continue;
        }
        // CTA headings also need a final ':'. Every heading is counted by name, but the timing
        // descriptor section stays out of blockOrder because it is no data block.
        if (indentOf(line) == 2 && !line.empty() && line.back() == ':') {
            dataBlock = line.substr(2, line.size() - 3);
            ++cta->second.dataBlocks[dataBlock];
            if (dataBlock != kCtaTimings) {
                cta->second.blockOrder.push_back(dataBlock);
            }
            continue;
        }
        // This is read at any indent, before the indent check below can skip the line.
        if (auto value = valueAfter(line, "Native detailed modes: ")) {
            cta->second.nativeDetailedModes = static_cast<unsigned>(std::stoul(*value));
        }
        // A line above data-block depth ends the current data block, so later lines are not
        // credited to it.
        if (indentOf(line) < 4) {
            dataBlock.clear();
            continue;
        }
        unsigned timingNumber = 0; // of a DTD or VIC line
        if (auto dtd = parseDtd(line, timingNumber)) {
            reading.dtds.emplace(timingNumber, *dtd);
        }
        // Only the first Video Format Preference Data Block of this CTA block gives a preference,
        // taken from its first VIC or DTD line.
        if (dataBlock == "Video Format Preference Data Block" && !cta->second.preference &&
            cta->second.dataBlocks[dataBlock] == 1) {
            DecoderReading::Preference preference;
            if (auto vic = parseVic(line, preference.value)) {
                preference.timing = vic;
                cta->second.preference = preference;
            } else if (std::sscanf(line.c_str(), "    DTD %u", &preference.value) == 1) {
                preference.isDtd = true;
                cta->second.preference = preference;
            }
        }
        // Index of the current data block in blockOrder, stored with each SVD and SAD.
        const unsigned position = static_cast<unsigned>(cta->second.blockOrder.size()) - 1;
        DecoderReading::Svd svd;
        svd.block = position;
        if (dataBlock == "Video Data Block" && startsWith(line, "    VIC") &&
            std::sscanf(line.c_str() + 7, " %u:", &svd.vic) == 1) {
            svd.native = line.find("(native)") != std::string::npos;
            // firstSvdTiming comes only from the first SVD of the first Video Data Block in this
            // CTA block.
            if (cta->second.svds.empty() && cta->second.dataBlocks[dataBlock] == 1) {
                cta->second.firstSvdTiming = parseVic(line, timingNumber);
            }
            cta->second.svds.push_back(svd);
        } else if (dataBlock == "Audio Data Block") {
            // A named format ends in ':' and lists its details; a reserved one ("Reserved (0x00)")
            // is a descriptor of its own line.
            const bool named = line.back() == ':';
            // A descriptor line sits at indent 4, and the format name drops that indent and, for a
            // named format, the final ':'.
            if (indentOf(line) == 4 && (named || startsWith(line, "    Reserved ("))) {
                DecoderReading::Sad sad;
                sad.format = line.substr(4, line.size() - (named ? 5 : 4));
                sad.block = position;
                cta->second.sads.push_back(sad);
            } else if (auto value = valueAfter(line, "Max channels: "); value && !cta->second.sads.empty()) {
                cta->second.sads.back().channels = static_cast<unsigned>(std::stoul(*value));
            }
        }
    }
    // Without a block 0 section, the text is not taken as a decoder report.
    if (!seenBase) {
        return std::nullopt;
    }
    return reading;
}

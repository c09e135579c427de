#include "DecoderReading.hpp"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

bool startsWith(const std::string& line, const char* prefix)
{
    return line.rfind(prefix, 0) == 0;
}

size_t indentOf(const std::string& line)
{
    const size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? line.size() : first;
}

// "    Manufacturer: AOC" -> "AOC" for the given label.
std::optional<std::string> valueAfter(const std::string& line, const std::string& label)
{
    const size_t at = line.find(label);
    if (at == std::string::npos || indentOf(line) != at) {
        return std::nullopt;
    }
    return line.substr(at + label.size());
}

// "Block 2, CTA-861 Extension Block:" -> 2 and the title.
bool parseBlockHeader(const std::string& line, int& number, std::string& title)
{
    int consumed = 0;
    if (std::sscanf(line.c_str(), "Block %d, %n", &number, &consumed) != 1 || consumed == 0 ||
        line.back() != ':') {
        return false;
    }
    title = line.substr(static_cast<size_t>(consumed), line.size() - static_cast<size_t>(consumed) - 1);
    return true;
}

// "    DTD 1:  1920x1080i  60.000000 Hz  16:9 ... 148.500000 MHz (...)"; the number may be padded.
std::optional<DecoderReading::Timing> parseFirstDtd(const std::string& line)
{
    unsigned number = 0;
    int consumed = 0;
    if (!startsWith(line, "    DTD ") || std::sscanf(line.c_str() + 8, " %u:%n", &number, &consumed) != 1 ||
        number != 1 || consumed == 0) {
        return std::nullopt;
    }
    DecoderReading::Timing timing;
    const char* rest = line.c_str() + 8 + consumed;
    int size = 0;
    if (std::sscanf(rest, " %ux%u%n", &timing.horizontal, &timing.vertical, &size) != 2) {
        return std::nullopt;
    }
    rest += size;
    timing.interlaced = *rest == 'i';
    if (std::sscanf(rest + (timing.interlaced ? 1 : 0), " %lf Hz", &timing.refreshHz) != 1) {
        return std::nullopt;
    }
    const size_t mhz = line.find(" MHz");
    const size_t start = mhz == std::string::npos ? std::string::npos : line.rfind(' ', mhz - 1);
    if (start == std::string::npos) {
        return std::nullopt;
    }
    timing.pixelClockMhz = std::strtod(line.c_str() + start + 1, nullptr);
    return timing;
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
    std::string title;
    int number = 0;

    while (std::getline(in, line)) {
        if (line == "Warnings:" || line == "Failures:" || startsWith(line, "EDID conformity")) {
            break;
        }
        if (parseBlockHeader(line, number, title)) {
            block = number;
            reading.blockKinds[static_cast<unsigned>(block)] = title;
            seenBase = seenBase || block == 0;
            dataBlock.clear();
            if (title == "CTA-861 Extension Block") {
                reading.ctaBlocks[static_cast<unsigned>(block)];
            }
            continue;
        }
        if (block == 0) {
            if (auto value = valueAfter(line, "Manufacturer: ")) {
                reading.manufacturer = *value;
            } else if (auto value = valueAfter(line, "Model: ")) {
                reading.model = static_cast<unsigned>(std::stoul(*value));
            } else if (auto value = valueAfter(line, "EDID Structure Version & Revision: ")) {
                reading.version = *value;
            } else if (auto value = valueAfter(line, "Display Product Name: ")) {
                // Quoted: 'name'
                if (!reading.monitorName && value->size() >= 2) {
                    reading.monitorName = value->substr(1, value->size() - 2);
                }
            } else if (auto value = valueAfter(line, "Extension blocks: ")) {
                reading.declaredExtensions = static_cast<unsigned>(std::stoul(*value));
            } else if (startsWith(line, "Checksum: ")) {
                reading.baseChecksumOk = line.find("should be") == std::string::npos;
            } else if (!reading.firstTiming) {
                reading.firstTiming = parseFirstDtd(line);
            }
            continue;
        }
        auto cta = reading.ctaBlocks.find(static_cast<unsigned>(block));
        if (cta == reading.ctaBlocks.end()) {
            continue;
        }
        if (indentOf(line) == 2 && !line.empty() && line.back() == ':') {
            dataBlock = line.substr(2, line.size() - 3);
            ++cta->second.dataBlocks[dataBlock];
            continue;
        }
        if (indentOf(line) < 4) {
            dataBlock.clear();
            continue;
        }
        DecoderReading::Svd svd;
        if (dataBlock == "Video Data Block" && startsWith(line, "    VIC") &&
            std::sscanf(line.c_str() + 7, " %u:", &svd.vic) == 1) {
            svd.native = line.find("(native)") != std::string::npos;
            cta->second.svds.push_back(svd);
        } else if (dataBlock == "Audio Data Block") {
            if (indentOf(line) == 4 && line.back() == ':') {
                DecoderReading::Sad sad;
                sad.format = line.substr(4, line.size() - 5);
                cta->second.sads.push_back(sad);
            } else if (auto value = valueAfter(line, "Max channels: "); value && !cta->second.sads.empty()) {
                cta->second.sads.back().channels = static_cast<unsigned>(std::stoul(*value));
            }
        }
    }
    if (!seenBase) {
        return std::nullopt;
    }
    return reading;
}

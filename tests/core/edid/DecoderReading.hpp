#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// What a standard EDID decoder's text (the .txt beside each real EDID) says about the fields the
// codec also reports. Only the block sections are read, never the warnings and failures.
struct DecoderReading {
    struct Timing {
        unsigned horizontal = 0;
        unsigned vertical = 0; // frame lines: twice the field for an interlaced timing
        bool interlaced = false;
        double refreshHz = 0;
        double pixelClockMhz = 0;
        double horizontalKhz = 0; // the line rate; 0 where the decoder prints none
    };
    struct Svd {
        unsigned vic = 0;
        bool native = false;
        unsigned block = 0; // position of its data block in the collection
        bool operator==(const Svd& other) const = default;
    };
    struct Sad {
        std::string format;
        unsigned channels = 0; // 0 where the decoder names no channel count (reserved formats)
        unsigned block = 0;    // position of its data block in the collection
        bool operator==(const Sad& other) const = default;
    };
    // The first entry of a video format preference block: a VIC or a DTD number.
    struct Preference {
        bool isDtd = false;
        unsigned value = 0;
        std::optional<Timing> timing; // of a VIC
    };
    struct CtaBlock {
        std::map<std::string, unsigned> dataBlocks; // header line -> count
        std::vector<std::string> blockOrder;        // header lines in the order of the collection
        std::vector<Svd> svds;                      // of every video data block, in order
        std::vector<Sad> sads;                      // of every audio data block, in order
        std::optional<unsigned> nativeDetailedModes;
        std::optional<Timing> firstSvdTiming; // of the first VIC line of the first video data block
        std::optional<Preference> preference;
    };
    struct DisplayIdBlock {
        bool hasTypeITimings = false;
        std::optional<Timing> preferred; // the first marked timing of the first Type I block
    };

    std::string manufacturer;
    std::optional<unsigned> model;
    std::string version; // "1.3"
    bool baseChecksumOk = false;
    std::optional<std::string> monitorName;
    std::optional<Timing> firstTiming; // the first detailed timing of the base block
    std::map<unsigned, Timing> dtds;   // every "DTD n" of the base block and the CTA blocks
    std::optional<unsigned> declaredExtensions;
    std::map<unsigned, std::string> blockKinds;         // block number -> "CTA-861 Extension Block", ...
    std::map<unsigned, CtaBlock> ctaBlocks;             // by block number
    std::map<unsigned, DisplayIdBlock> displayIdBlocks; // by block number
};

// Parses the decoder's text; nullopt when it has no base block section.
std::optional<DecoderReading> parseDecoderReading(const std::string& text);

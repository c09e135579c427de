/*
 * Configures the four chips once at start-up. configure first tries each chip's override file. If
 * any file applies, every chip keeps only its file's register edits and the built-in settings are
 * skipped for all of them. Otherwise each chip is reset and given both invert masks, then its
 * transmitters and receivers are programmed from the tables. Each step is finished on all chips
 * before the next one begins.
 */
#include "hardware/adn4612/Adn4612ChipSetup.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "FileDescriptor/RegularFile.hpp"

namespace {

// Lines keep at most 255 characters of text.
constexpr size_t maxLineLength = 256;

// Printed once by configure when at least one override file was applied.
const char* const banner = "\n"
                           "  ***********************************************************\n"
                           "  *  CROSSPOINT REGISTER OVERRIDE FILES IN USE               *\n"
                           "  *  The crosspoint chips run on hand-made register values, *\n"
                           "  *  not on the factory start-up settings.                  *\n"
                           "  ***********************************************************\n\n";

} // namespace

// Entries: (enable, level, mode).
const Adn4612TransmitterSettings Adn4612ChipSetup::settingsChip0 = {
    {{0, 0, 1}, {1, 12, 1}, {1, 12, 1}, {0, 0, 1}, {1, 10, 1}, {1, 4, 1}, {1, 2, 1}, {0, 0, 1}}};
// Used for every transmitter of chips 1-3; through levelCode, level -10 becomes code 0xC and -4
// becomes 0x9.
const Adn4612TransmitterSettings Adn4612ChipSetup::settingsOtherChips = {
    {{0, 12, 1}, {1, 16, 1}, {0, 16, 1}, {0, 16, 1}, {1, 4, 1}, {0, 2, 1}, {0, -10, 1}, {0, -4, 1}}};

Adn4612ChipSetup::Adn4612ChipSetup(Adn4612Driver* const drivers[chipCount])
{
    for (uint8_t chip = 0; chip < chipCount; ++chip) {
        drivers_[chip] = drivers[chip];
    }
}

std::string Adn4612ChipSetup::overrideFileName(uint8_t chip)
{
    char name[32];
    // Chip numbers are 1-based in the name: chip 0 gives xp1.
    std::snprintf(name, sizeof(name), "xp%u.killmepls", static_cast<unsigned>(chip) + 1);
    return name;
}

std::string Adn4612ChipSetup::overridePath(uint8_t chip)
{
    return "/root/" + overrideFileName(chip);
}

bool Adn4612ChipSetup::configure()
{
    unsigned found = 0;
    for (uint8_t chip = 0; chip < chipCount; ++chip) {
        found += applyOverrideFile(chip) ? 1 : 0;
    }
    // One file is enough to put every chip in override mode.
    overrides_ = found > 0;
    if (overrides_) {
        std::fputs(banner, stdout);
        // A partial set is reported but still returns true, so the chips without a file get no
        // start-up settings.
        if (found != chipCount) {
            std::puts("Invalid number of killmepls files!!!");
        }
        std::fflush(stdout);
        return true;
    }

    // Each step on every chip before the next step.
    for (Adn4612Driver* driver : drivers_) {
        driver->setSoftReset(true);
    }
    for (Adn4612Driver* driver : drivers_) {
        driver->setInputInvertMaskA(invertMaskA);
        driver->setInputInvertMaskB(invertMaskB);
    }
    // Transmitters are programmed in the order chip 1, 2, 3, then chip 0.
    for (uint8_t chip : {1, 2, 3, 0}) {
        applyTransmitters(chip);
    }
    for (uint8_t chip = 0; chip < chipCount; ++chip) {
        applyReceivers(chip);
    }
    return false;
}

void Adn4612ChipSetup::applyTransmitters(uint8_t chip)
{
    // Chip 0 has its own table, and all twelve transmitters of a chip get the same entries.
    const Adn4612TransmitterSettings& settings = chip == 0 ? settingsChip0 : settingsOtherChips;
    for (uint8_t transmitter = 0; transmitter < Adn4612Driver::portCount; ++transmitter) {
        drivers_[chip]->initTransmitter(transmitter, settings);
    }
}

void Adn4612ChipSetup::applyReceivers(uint8_t chip)
{
    for (uint8_t receiver = 0; receiver < Adn4612Driver::portCount; ++receiver) {
        // The receiver is disabled, its flag bit is set and its level register is written as 0.
        drivers_[chip]->initReceiver(receiver, false, true, 0, 0);
    }
}

bool Adn4612ChipSetup::applyOverrideFile(uint8_t chip)
{
    std::string text;
    // What is no regular file of at most 1 MiB (a FIFO, a directory, a huge file) is none.
    if (readRegularFile(overridePath(chip).c_str(), text) != 0) {
        return false;
    }
    // The name as the daemon's working directory sees it.
    std::printf("Found xp config file %s\n", overrideFileName(chip).c_str());
    // A last line without a newline ends at the end of the text through npos.
    for (size_t start = 0; start < text.size();) {
        const size_t newline = text.find('\n', start);
        const size_t end = newline == std::string::npos ? text.size() : newline;
        // Only the start of an over-long line counts; the rest is not a line of its own.
        const std::string line = text.substr(start, std::min(end - start, maxLineLength - 1));
        // This skips the newline; for an over-long line it also drops the tail, since start jumps
        // past the whole line.
        start = end + 1;
        unsigned char reg = 0;
        unsigned char mask = 0;
        unsigned char value = 0;
        // Example: "B2 F0 30" gives register 0xB2, mask 0xF0 and value 0x30; a line with fewer
        // than three hex fields is skipped.
        if (line.empty() || line[0] == '#' ||
            std::sscanf(line.c_str(), "%hhX %hhX %hhX", &reg, &mask, &value) != 3) {
            continue;
        }
        // The result is not checked, so a file counts as applied even if every register write
        // fails.
        drivers_[chip]->overrideRegister(reg, mask, value);
    }
    return true;
}

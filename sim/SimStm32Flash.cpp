/*
 * Simulates one board's microcontroller flash as a byte vector. The vector is loaded on first use
 * from the flash file or, when that file is missing or empty, built from the package images placed
 * in fixed regions together with their image table. Every accessor except writeImages takes the
 * mutex and calls loadLocked before touching memory_. Each change goes through storeLocked, which
 * bumps the generation counter, creates the file on the first change and then rewrites only the
 * changed bytes. report decodes the table and hashes what it describes, caching the result until
 * the generation moves.
 */
#include "SimStm32Flash.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "String/Sha1.hpp"
#include "hardware/FirmwareImageEntry.hpp"

namespace {

// Indexed by image id 0 to 5: ids 1 and 2 share one region and ids 3, 4 and 5 share another, and
// packageImages picks at most one id of each group.
constexpr uint32_t regionStart[6] = {0x08000000, 0x08100000, 0x08100000, 0x08140000, 0x08140000, 0x08140000};
constexpr uint32_t regionSize[6] = {0x00100000, 0x00040000, 0x00040000, 0x000BFF10, 0x000BFF10, 0x000BFF10};
constexpr const char* imageFiles[6] = {"stm32_fw.bin", "Si9396Tx.bin",   "Si9396Rx.bin",
                                       "mcdp2900.bin", "dp_asic_fw.bin", "dp_new_asic_fw.bin"};

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    // Reads the whole file, so any content length is accepted here; callers bound it.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // An empty file counts as a failure, so an empty flash file or package image is treated as
    // absent.
    return !bytes.empty();
}

// The SHA-1 words each little-endian, as the image table keeps them.
void tableDigest(const uint8_t* data, size_t length, uint8_t out[SimStm32Flash::digestSize])
{
    Sha1Context context;
    sha1Reset(context);
    sha1Input(context, data, length);
    sha1Result(context);
    // Each of the five 32-bit words is written low byte first: a word 0x01234567 becomes 67 45 23
    // 01.
    for (int word = 0; word < 5; ++word) {
        for (int byte = 0; byte < 4; ++byte) {
            out[4 * word + byte] = static_cast<uint8_t>(context.digest[word] >> (8 * byte));
        }
    }
}

} // namespace

SimStm32Flash::SimStm32Flash(std::string path, std::string packageDir, bool isOutput, bool displayPort)
    : path_(std::move(path)), packageDir_(std::move(packageDir)), isOutput_(isOutput),
      displayPort_(displayPort)
{
}

std::vector<std::pair<unsigned, std::vector<uint8_t>>> SimStm32Flash::packageImages() const
{
    // Image 0 always comes first; an output board takes video image 1 and an input board image 2.
    std::vector<unsigned> ids = {0, isOutput_ ? 1u : 2u};
    if (displayPort_) {
        if (!isOutput_) {
            ids.push_back(3);
        } else {
            std::vector<uint8_t> probe;
            const bool newer =
                newerAsic_ ? newerAsic_() : readWholeFile(packageDir_ + "/" + imageFiles[5], probe);
            ids.push_back(newer ? 5 : 4);
        }
    }
    std::vector<std::pair<unsigned, std::vector<uint8_t>>> images;
    for (const unsigned id : ids) {
        std::vector<uint8_t> bytes;
        // An image that is missing, empty or larger than its region is left out without a message.
        if (readWholeFile(packageDir_ + "/" + imageFiles[id], bytes) && bytes.size() <= regionSize[id]) {
            images.emplace_back(id, std::move(bytes));
        }
    }
    // Without the microcontroller's own image there is no package to speak of.
    if (images.empty() || images.front().first != 0) {
        // Image 0 is pushed first, so a front that is not id 0 means the microcontroller image was
        // dropped, and the whole package is then dropped.
        images.clear();
    }
    return images;
}

void SimStm32Flash::layOutLocked(const std::vector<std::pair<unsigned, std::vector<uint8_t>>>& images)
{
    // Replaces the whole content, so regions without an image stay erased (0xFF).
    memory_.assign(size, 0xFF);
    // Slots of images not given stay zero in the table.
    uint8_t table[6 * FirmwareImageEntry::encodedSize] = {};
    for (const auto& [id, bytes] : images) {
        std::memcpy(memory_.data() + (regionStart[id] - base), bytes.data(), bytes.size());
        FirmwareImageEntry entry;
        tableDigest(bytes.data(), bytes.size(), entry.digest);
        entry.startAddress = regionStart[id];
        entry.length = static_cast<uint32_t>(bytes.size());
        entry.setValid(true);
        // Slots run in reverse id order: id 5 lands at slot 0 and id 0 at offset 5 * encodedSize.
        entry.encode(table + (5 - id) * FirmwareImageEntry::encodedSize);
    }
    std::memcpy(memory_.data() + (FirmwareImageTable::tableAddress - base), table, sizeof table);
}

void SimStm32Flash::loadLocked()
{
    if (!memory_.empty()) {
        return;
    }
    std::vector<uint8_t> bytes;
    if (readWholeFile(path_, bytes)) {
        // A shorter file is padded with erased bytes and a longer one is cut to the flash size.
        bytes.resize(size, 0xFF);
        memory_ = std::move(bytes);
        known_ = true;
        fileBacked_ = true;
        return;
    }
    const auto images = packageImages();
    // known_ stays false when there is no package; an all-erased flash with a zeroed table is laid
    // out anyway.
    known_ = !images.empty();
    layOutLocked(images);
}

bool SimStm32Flash::materializeLocked()
{
    loadLocked();
    // Once a change is made the content is defined by that change, so it is known even without a
    // package.
    known_ = true;
    if (fileBacked_) {
        return true;
    }
    // Writing beside the path and renaming means the path never holds a partly written flash.
    const std::string temporary = path_ + ".new";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(memory_.data()), static_cast<std::streamsize>(memory_.size()));
    out.close();
    // On failure fileBacked_ stays false, so the next change retries creating the file while
    // memory_ keeps the change.
    if (!out || std::rename(temporary.c_str(), path_.c_str()) != 0) {
        std::fprintf(stderr, "sim flash %s: cannot be written\n", path_.c_str());
        return false;
    }
    fileBacked_ = true;
    return true;
}

void SimStm32Flash::storeLocked(uint32_t offset, uint32_t length)
{
    // Bumped before any write, so report recomputes even when the file could not be updated.
    ++generation_;
    if (!materializeLocked()) {
        return;
    }
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    // After materializeLocked the file is as long as the flash, so only the changed range has to
    // be written at its own offset.
    if (fd < 0 || ::pwrite(fd, memory_.data() + offset, length, offset) != static_cast<ssize_t>(length)) {
        std::fprintf(stderr, "sim flash %s: a change was not stored\n", path_.c_str());
    }
    if (fd >= 0) {
        ::close(fd);
    }
}

bool SimStm32Flash::read(uint32_t address, uint8_t* data, uint32_t length)
{
    // The length check is a subtraction so that it cannot overflow: at offset 0x1FFFF0, 0x10 bytes
    // remain, so a length of 0x20 is refused.
    if (address < base || address - base > size || length > size - (address - base)) {
        return false;
    }
    std::lock_guard hold(mutex_);
    loadLocked();
    std::memcpy(data, memory_.data() + (address - base), length);
    return true;
}

bool SimStm32Flash::program(uint32_t address, const uint8_t* data, uint32_t length)
{
    if (address < base || address - base > size || length > size - (address - base)) {
        return false;
    }
    std::lock_guard hold(mutex_);
    loadLocked();
    const uint32_t offset = address - base;
    for (uint32_t i = 0; i < length; ++i) {
        // A single byte that is not erased refuses the whole write, and nothing is stored.
        if (memory_[offset + i] != 0xFF) {
            return false;
        }
    }
    std::memcpy(memory_.data() + offset, data, length);
    storeLocked(offset, length);
    return true;
}

bool SimStm32Flash::erasePage(uint32_t page)
{
    // With 0x200000 bytes and 0x800-byte pages, the valid pages are 0 to 1023; page 3 starts at
    // offset 0x1800.
    if (page >= size / pageSize) {
        return false;
    }
    std::lock_guard hold(mutex_);
    loadLocked();
    std::memset(memory_.data() + page * pageSize, 0xFF, pageSize);
    storeLocked(page * pageSize, pageSize);
    return true;
}

void SimStm32Flash::eraseAll()
{
    std::lock_guard hold(mutex_);
    loadLocked();
    // Erases the package default as well, and the file then holds only erased bytes.
    memory_.assign(size, 0xFF);
    storeLocked(0, size);
}

bool SimStm32Flash::flipBit(uint32_t address, unsigned bit)
{
    // Uses >= because exactly one byte is touched.
    if (address < base || address - base >= size || bit > 7) {
        return false;
    }
    std::lock_guard hold(mutex_);
    loadLocked();
    // XOR bypasses the erased-only rule and can turn a bit either way.
    memory_[address - base] ^= static_cast<uint8_t>(1u << bit);
    storeLocked(address - base, 1);
    return true;
}

void SimStm32Flash::writeImages(const std::vector<std::pair<unsigned, std::vector<uint8_t>>>& images)
{
    std::lock_guard hold(mutex_);
    // No load is needed because layOutLocked replaces memory_; materializeLocked's loadLocked then
    // returns at once.
    layOutLocked(images);
    storeLocked(0, size);
}

bool SimStm32Flash::hasFile() const
{
    // Looks at the file system without the mutex, not at fileBacked_.
    return ::access(path_.c_str(), F_OK) == 0;
}

SimStm32Flash::Report SimStm32Flash::report()
{
    std::lock_guard hold(mutex_);
    loadLocked();
    // reportGeneration_ starts at all ones, so the first call always computes.
    if (reportGeneration_ == generation_) {
        return report_;
    }
    Report report;
    report.known = known_;
    FirmwareImageEntry entries[6];
    bool valid[6] = {};
    for (unsigned id = 0; id < 6; ++id) {
        const uint32_t offset = FirmwareImageTable::entryAddress(id) - base;
        entries[id] = FirmwareImageEntry::decode(memory_.data() + offset);
        const FirmwareImageEntry& entry = entries[id];
        // An entry is valid only when it is flagged and its range lies wholly inside the flash;
        // the subtraction avoids overflow.
        valid[id] = entry.hasValidFlag() && entry.startAddress >= base && entry.length <= size &&
                    entry.startAddress - base <= size - entry.length;
    }
    auto digestOf = [&](unsigned id, std::array<uint8_t, digestSize>& out) {
        if (!valid[id]) {
            return false;
        }
        tableDigest(memory_.data() + (entries[id].startAddress - base), entries[id].length, out.data());
        return true;
    };
    // The firmware starts only from an image whose entry matches what the flash holds.
    report.runs =
        digestOf(0, report.stm32) && std::memcmp(report.stm32.data(), entries[0].digest, digestSize) == 0;
    // The video chip's digest comes from entry 1 on an output board and from entry 2 on an input
    // board; an invalid entry reports zeros.
    if (!digestOf(isOutput_ ? 1 : 2, report.sii)) {
        report.sii.fill(0);
    }
    if (!digestOf(3, report.mcdp)) {
        report.mcdp.fill(0);
    }
    // The newer ASIC entry is tried first; digestOf writes out only for a valid entry, so a failed
    // attempt leaves nothing behind.
    if (!digestOf(5, report.asic) && !digestOf(4, report.asic)) {
        report.asic.fill(0);
    }
    report_ = report;
    reportGeneration_ = generation_;
    return report;
}

#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The 2 MiB flash of one I/O board's STM32, from 0x08000000, kept in a file (<root>/sim/boards/
// ib1.flash ...). Until something changes it there is no file and the flash holds the default:
// the firmware package's images under the root laid out as the download writes them (the
// board's microcontroller image, its video chip's and, on a DisplayPort board, its converter's
// or ASIC's, with their table entries). Without a package the default is unknown, and the
// board reports the digests it has always reported.
//
// Programming works as flash does: only erased bytes (0xFF) take a write.
class SimStm32Flash {
public:
    static constexpr uint32_t base = 0x08000000;
    static constexpr uint32_t size = 0x200000;
    static constexpr uint32_t pageSize = 0x800;
    static constexpr size_t digestSize = 20;

    // What the board's firmware finds at its start.
    struct Report {
        bool known = false; // false: no file and no package
        bool runs = false;  // the microcontroller image's table entry matches the flash
        // The digests of the images the table describes, in table order; zeros where the
        // entry is not valid. stm32, video chip (transmitter or receiver), converter, ASIC.
        std::array<uint8_t, digestSize> stm32{}, sii{}, mcdp{}, asic{};
    };

    // path: the flash file; packageDir: host directory of the package images.
    SimStm32Flash(std::string path, std::string packageDir, bool isOutput, bool displayPort);

    // Decides between the older (4) and the newer (5) DisplayPort ASIC image of an output board's
    // default; without it the newer one where the package has it.
    void setNewerAsic(std::function<bool()> newerAsic) { newerAsic_ = std::move(newerAsic); }

    // False outside the flash.
    bool read(uint32_t address, uint8_t* data, uint32_t length);
    // False outside the flash or where a byte is not erased (nothing written then).
    bool program(uint32_t address, const uint8_t* data, uint32_t length);
    bool erasePage(uint32_t page);
    void eraseAll();
    bool flipBit(uint32_t address, unsigned bit);
    // Replaces the whole content by images (id, bytes) and their table, as a download writes it.
    void writeImages(const std::vector<std::pair<unsigned, std::vector<uint8_t>>>& images);
    // The package images of this board, read from packageDir; empty when there is none.
    std::vector<std::pair<unsigned, std::vector<uint8_t>>> packageImages() const;
    bool hasFile() const;
    Report report();
    const std::string& path() const { return path_; }

private:
    // Under mutex_: the content in memory, from the file or the default.
    void loadLocked();
    // Under mutex_: the file exists and holds the content, for a change to be written to it.
    bool materializeLocked();
    void storeLocked(uint32_t offset, uint32_t length);
    void layOutLocked(const std::vector<std::pair<unsigned, std::vector<uint8_t>>>& images);

    const std::string path_;
    const std::string packageDir_;
    const bool isOutput_;
    const bool displayPort_;
    std::function<bool()> newerAsic_;
    std::mutex mutex_;
    std::vector<uint8_t> memory_; // empty until loaded
    bool known_ = false;
    bool fileBacked_ = false;
    uint64_t generation_ = 0; // bumped by every change
    uint64_t reportGeneration_ = ~uint64_t{0};
    Report report_;
};

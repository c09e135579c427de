#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "DeviceModel.hpp"

// Physical memory (/dev/mem) as far as the daemon maps it: the 4096-byte register page that
// holds the reboot-surviving NVRAM word, at the address of either system-on-chip. Each page is
// a file below the directory given (<root>/sim/mem-<page address in hex>), mapped shared, so
// the word survives a restart of the simulated daemon as it survives a reboot. Other pages
// cannot be mapped (ENXIO). Pages start zero.
class SimNvramMemory : public DeviceModel {
public:
    static constexpr size_t pageSize = 4096;
    static constexpr uint32_t imx6Page = 0x020CC000;
    static constexpr uint32_t otherSocPage = 0x400A7000;

    explicit SimNvramMemory(std::string directory);
    ~SimNvramMemory() override;
    SimNvramMemory(const SimNvramMemory&) = delete;
    SimNvramMemory& operator=(const SimNvramMemory&) = delete;

    // The 32-bit word at a physical address of a modelled page; false when the address is in
    // no modelled page or its file cannot be made.
    bool peek(uint32_t address, uint32_t& value);
    bool poke(uint32_t address, uint32_t value);

    // errno for the next count mappings.
    void failMappings(int error, unsigned count = 1);
    // Mappings handed out so far (the daemon maps per access).
    unsigned mappingCount() const;

    void* map(size_t length, off_t offset) override;

private:
    // The page's memory, mapped from its file on first use; null with errno set when the
    // address is not modelled or the file fails.
    uint8_t* page(uint32_t pageAddress);

    const std::string directory_;
    mutable std::mutex mutex_;
    std::map<uint32_t, uint8_t*> pages_;
    int failError_ = 0;
    unsigned failCount_ = 0;
    unsigned mappings_ = 0;
};

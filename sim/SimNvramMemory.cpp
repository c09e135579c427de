/*
 * Backs the modelled physical pages with files mapped shared. page() opens or creates
 * <directory>/mem-<address> on first use, grows it to one page and caches the mapping, which only
 * the destructor unmaps. peek and poke give tests word access through the same cache, while map
 * serves the daemon's mmap requests: it first uses up any failures set by failMappings, then
 * counts each success. Every public entry point takes the mutex before touching the cache.
 */
#include "SimNvramMemory.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

SimNvramMemory::SimNvramMemory(std::string directory) : directory_(std::move(directory))
{
}

SimNvramMemory::~SimNvramMemory()
{
    for (const auto& [address, memory] : pages_) {
        ::munmap(memory, pageSize);
    }
}

uint8_t* SimNvramMemory::page(uint32_t pageAddress)
{
    // Any other address gets ENXIO, even one on a page boundary.
    if (pageAddress != imx6Page && pageAddress != otherSocPage) {
        errno = ENXIO;
        return nullptr;
    }
    if (const auto found = pages_.find(pageAddress); found != pages_.end()) {
        return found->second;
    }
    char name[32];
    // Example: page 0x020CC000 becomes "/mem-020cc000", appended to the directory.
    std::snprintf(name, sizeof name, "/mem-%08x", static_cast<unsigned>(pageAddress));
    const std::string path = directory_ + name;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return nullptr;
    }
    // A new file grows to a page of zeros; an existing one keeps its contents.
    void* memory = MAP_FAILED;
    if (::ftruncate(fd, pageSize) == 0) {
        memory = ::mmap(nullptr, pageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    // errno is saved before close so that close cannot replace the reason a failed ftruncate or
    // mmap left.
    const int error = errno;
    ::close(fd);
    if (memory == MAP_FAILED) {
        errno = error;
        return nullptr;
    }
    pages_[pageAddress] = static_cast<uint8_t*>(memory);
    return static_cast<uint8_t*>(memory);
}

bool SimNvramMemory::peek(uint32_t address, uint32_t& value)
{
    std::lock_guard lock(mutex_);
    const uint8_t* memory = page(address & ~uint32_t{pageSize - 1});
    // The offset within the page must leave room for four bytes: offsets 0 to 4092 pass, and 4093
    // is refused rather than reading past the mapping.
    if (memory == nullptr || (address & (pageSize - 1)) > pageSize - sizeof value) {
        return false;
    }
    std::memcpy(&value, memory + (address & (pageSize - 1)), sizeof value);
    return true;
}

bool SimNvramMemory::poke(uint32_t address, uint32_t value)
{
    std::lock_guard lock(mutex_);
    uint8_t* memory = page(address & ~uint32_t{pageSize - 1});
    if (memory == nullptr || (address & (pageSize - 1)) > pageSize - sizeof value) {
        return false;
    }
    std::memcpy(memory + (address & (pageSize - 1)), &value, sizeof value);
    return true;
}

void SimNvramMemory::failMappings(int error, unsigned count)
{
    std::lock_guard lock(mutex_);
    failError_ = error;
    failCount_ = count;
}

unsigned SimNvramMemory::mappingCount() const
{
    std::lock_guard lock(mutex_);
    return mappings_;
}

void* SimNvramMemory::map(size_t length, off_t offset)
{
    std::lock_guard lock(mutex_);
    if (failCount_ > 0) {
        --failCount_;
        errno = failError_;
        return nullptr;
    }
    // Check order: injected failures come first, then malformed requests (EINVAL), then requests
    // longer than a page or above 32 bits (ENXIO). Example: length 8192 at 0x020CC000 gives ENXIO.
    if (length == 0 || offset < 0 || offset % static_cast<off_t>(pageSize) != 0) {
        errno = EINVAL;
        return nullptr;
    }
    if (length > pageSize || offset > static_cast<off_t>(UINT32_MAX)) {
        errno = ENXIO;
        return nullptr;
    }
    // Every mapping of a page gets the same cached pointer, which stays owned here until the
    // destructor.
    uint8_t* memory = page(static_cast<uint32_t>(offset));
    if (memory != nullptr) {
        ++mappings_;
    }
    return memory;
}

#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "FileDescriptor/FileDescriptor.hpp"

// A device node opened read-write; ioctl requests pass through unchanged. Base of the I2C
// and SPI buses, the chip-select multiplexer and the ethtool socket.
class DeviceFile : public FileDescriptorReadWrite {
public:
    DeviceFile() = default;

    // 0 at once when already open; otherwise open(path, O_RDWR | O_CLOEXEC).
    virtual int open(const char* path);

    virtual int ioctl(unsigned long request, int argument);
    virtual int ioctl(unsigned long request, unsigned long argument);
    virtual int ioctl(unsigned long request, void* argument);
    virtual int ioctl(unsigned long request, const void* argument);
};

// A device whose registers are mapped into memory (/dev/mem). Opened only for mapping, with
// O_SYNC, so that /dev/mem hands out uncached register memory.
class MappableDeviceFile : public DeviceFile {
public:
    MappableDeviceFile() = default;
    ~MappableDeviceFile() override;

    int open(const char* path) override; // always -1

    // openForMapping, then map; 0 at once when already mapped; on a failed mapping nothing
    // stays open.
    virtual int openAndMap(const char* path, uint32_t length, off_t offset = 0);
    // The two steps of openAndMap, for callers that report them apart. openForMapping is 0 at
    // once when already open; map is 0 at once when already mapped, and -1 when not open.
    virtual int openForMapping(const char* path);
    virtual int map(uint32_t length, off_t offset);
    // unmap, then close: -1 (still mapped and open) when the unmap fails; else the close result.
    virtual int unmapAndClose();
    // 0 when nothing is mapped any more; -1 when the unmap fails (the mapping stays).
    virtual int unmap();
    virtual void* getMapping() const { return mapping_; }

private:
    uint32_t length_ = 0;
    void* mapping_ = nullptr;
};

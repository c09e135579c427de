#pragma once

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

// A device whose registers are mapped into memory (/dev/mem). Opened only by openAndMap.
class MappableDeviceFile : public DeviceFile {
public:
    MappableDeviceFile() = default;
    ~MappableDeviceFile() override;

    int open(const char* path) override; // always -1

    // 0 at once when already mapped; on a failed mapping nothing stays open.
    virtual int openAndMap(const char* path, uint32_t length);
    // -1 (still mapped and open) when the unmap fails; else the close result.
    virtual int unmapAndClose();
    virtual void* getMapping() const { return mapping_; }

private:
    uint32_t length_ = 0;
    void* mapping_ = nullptr;
};

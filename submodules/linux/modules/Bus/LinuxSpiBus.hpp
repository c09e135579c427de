#pragma once

#include <linux/spi/spidev.h>

#include <cstdint>

#include "Bus/SpiBus.hpp"
#include "FileDescriptor/DeviceFile.hpp"
#include "Lock/Lock.hpp"

// The SPI bus on a spidev device (/dev/spidevB.C), opened with DeviceFile::open. A whole
// transaction goes to the kernel as one SPI_IOC_MESSAGE, so the chip select stays active
// across its segments.
class LinuxSpiBus : public DeviceFile, public SpiBus {
public:
    LinuxSpiBus() = default;
    ~LinuxSpiBus() override = default;

    void lock() override;
    void unlock() override;
    ErrorCode transfer(const SpiTransferRecord* records, uint32_t count,
                       const SpiChipSelectConfig* config) override;

private:
    int setMode(const SpiChipSelectConfig* config);
    int setWordSizeAndSpeed(const SpiTransferRecord& first, const SpiChipSelectConfig* config);
    static void fillTransfer(spi_ioc_transfer& entry, const SpiTransferRecord& record,
                             const SpiChipSelectConfig* config);

    RecursiveMutex mutex_;
};

/*
 * Implements SpiBus on a spidev file. transfer writes the device-wide mode, word size and speed,
 * turns the records into one spi_ioc_transfer array and sends it as a single message ioctl,
 * driving an optional GPIO chip select around it. Single-word transmit buffers are first spread
 * into one shared scratch allocation. Everything from the settings to the chip-select release runs
 * under the recursive mutex.
 */
#include "Bus/LinuxSpiBus.hpp"

#include <sys/ioctl.h>

#include <cstddef>
#include <memory>
#include <new>

#include "Gpio/Gpio.hpp"
#include "Lock/ScopedLock.hpp"

namespace {

constexpr uint32_t TransferFailed = 1;
constexpr uint32_t SettingsRefused = 2;

uint32_t clockOf(const SpiTransferRecord& record, const SpiChipSelectConfig* config)
{
    // A record clock of 0 means the chip-select configuration's clock.
    return record.clock != 0 ? record.clock : config->clock;
}

bool isSingleWord(const SpiTransferRecord& record)
{
    return (record.flags & SpiTransferRecord::SingleWordTx) != 0 && record.txBuffer != nullptr;
}

// spidev has no "repeat this word": a single-word transmit buffer is spread over the whole
// segment, so the kernel never reads past the caller's one word.
void expandSingleWord(const SpiTransferRecord& record, uint8_t* expanded)
{
    // Example: bitsPerWord 16, length 6 and tx 0x12 0x34 give 12 34 12 34 12 34; up to 8 bits
    // repeats one byte, and above 16 repeats four.
    const uint32_t wordBytes = record.bitsPerWord > 8 ? (record.bitsPerWord > 16 ? 4 : 2) : 1;
    for (uint32_t i = 0; i < record.length; ++i) {
        expanded[i] = record.txBuffer[i % wordBytes];
    }
}

} // namespace

void LinuxSpiBus::lock()
{
    mutex_.lock();
}

void LinuxSpiBus::unlock()
{
    mutex_.unlock();
}

int LinuxSpiBus::setMode(const SpiChipSelectConfig* config)
{
    uint8_t mode = 0;
    if ((config->mode & SpiChipSelectConfig::ModeCpha) != 0) {
        mode |= SPI_CPHA;
    }
    if ((config->mode & SpiChipSelectConfig::ModeCpol) != 0) {
        mode |= SPI_CPOL;
    }
    if ((config->mode & SpiChipSelectConfig::ModeLsbFirst) != 0) {
        mode |= SPI_LSB_FIRST;
    }
    if (config->chipSelect != nullptr) {
        // A GPIO chip select is driven by transfer itself, so the kernel is told not to drive its
        // own.
        mode |= SPI_NO_CS;
    }
    return ioctl(SPI_IOC_WR_MODE, &mode);
}

int LinuxSpiBus::setWordSizeAndSpeed(const SpiTransferRecord& first, const SpiChipSelectConfig* config)
{
    uint8_t bits = first.bitsPerWord;
    if (ioctl(SPI_IOC_WR_BITS_PER_WORD, &bits) < 0) {
        return -1;
    }
    // The device defaults come from the first record; fillTransfer also gives each entry its own
    // speed and word size.
    uint32_t speed = clockOf(first, config);
    return ioctl(SPI_IOC_WR_MAX_SPEED_HZ, &speed);
}

void LinuxSpiBus::fillTransfer(spi_ioc_transfer& entry, const SpiTransferRecord& record,
                               const SpiChipSelectConfig* config)
{
    entry.tx_buf = reinterpret_cast<uintptr_t>(record.txBuffer);
    entry.rx_buf = reinterpret_cast<uintptr_t>(record.rxBuffer);
    entry.len = record.length;
    entry.speed_hz = clockOf(record, config);
    entry.bits_per_word = record.bitsPerWord;
}

ErrorCode LinuxSpiBus::transfer(const SpiTransferRecord* records, uint32_t count,
                                const SpiChipSelectConfig* config)
{
    if (count == 0) {
        return ErrorCode::success;
    }
    // Past 511 entries the request's size field cannot hold the message, and spidev would
    // answer such a request with success without transferring anything.
    const size_t messageSize = SPI_MSGSIZE(static_cast<size_t>(count));
    if (messageSize == 0) {
        return ErrorCode(TransferFailed);
    }

    ScopedLock hold(mutex_);
    // Mode, word size and speed are written on every transfer, so they follow whichever
    // configuration the current caller passed.
    const bool modeSet = setMode(config) >= 0;
    if (!modeSet || setWordSizeAndSpeed(records[0], config) < 0) {
        return ErrorCode(SettingsRefused);
    }

    size_t expandedBytes = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (isSingleWord(records[i])) {
            expandedBytes += records[i].length;
        }
    }
    // The () value-initializes every entry, so fields that fillTransfer does not set stay 0.
    std::unique_ptr<spi_ioc_transfer[]> entries(new (std::nothrow) spi_ioc_transfer[count]());
    std::unique_ptr<uint8_t[]> expanded(expandedBytes != 0 ? new (std::nothrow) uint8_t[expandedBytes]
                                                           : nullptr);
    if (!entries || (expandedBytes != 0 && !expanded)) {
        return ErrorCode(TransferFailed);
    }
    uint8_t* nextExpanded = expanded.get();
    // Each single-word record gets the next slice of the shared buffer, whose size was summed in
    // the first pass.
    for (uint32_t i = 0; i < count; ++i) {
        fillTransfer(entries[i], records[i], config);
        if (isSingleWord(records[i])) {
            expandSingleWord(records[i], nextExpanded);
            entries[i].tx_buf = reinterpret_cast<uintptr_t>(nextExpanded);
            nextExpanded += records[i].length;
        }
    }

    Gpio* chipSelect = config->chipSelect;
    if (chipSelect != nullptr) {
        chipSelect->setLow();
    }
    // This is the same request as SPI_IOC_MESSAGE(count), built from the size already checked.
    const unsigned long request = _IOC(_IOC_WRITE, SPI_IOC_MAGIC, 0, messageSize);
    const int result = ioctl(request, static_cast<void*>(entries.get()));
    // Only the first record's KeepChipSelect decides, and the select is released whether or not
    // the ioctl succeeded.
    if (chipSelect != nullptr && (records[0].flags & SpiTransferRecord::KeepChipSelect) == 0) {
        chipSelect->setHigh();
    }
    return result < 0 ? ErrorCode(TransferFailed) : ErrorCode::success;
}

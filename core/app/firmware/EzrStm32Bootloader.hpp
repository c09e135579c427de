#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "Bus/SpiBus.hpp"
#include "ErrorCode/ErrorCode.hpp"
#include "FileDescriptor/File.hpp"
#include "app/firmware/Stm32ImageSourceInterface.hpp"
#include "app/firmware/Stm32SpiBootloaderClient.hpp"

class BootClock;
class Gpio;
class MultiplexerInterface;
struct FirmwareImageEntry;
struct FrameDescriptor;

// Programs the STM32 of one I/O board slot through its system bootloader: connect to the slot
// through the chip-select multiplexer, erase the whole flash, write the package images in
// 256-byte blocks at their fixed addresses (five attempts per block, a progress line on the
// output), then the image table below the top of the flash.
//
// The slot chosen by connect stays selected for every later exchange: each one holds the
// multiplexer lock from the selection to the end of its transfer, so another user of either
// SPI controller cannot re-select in between.
//
// Codes of the composed results, from the low nibble up: connect and eraseFlash push 3 over the
// client's code (Stm32SpiBootloaderClient); a block that failed five times pushes 4. connect
// alone answers 3 for a port beyond the frame's boards. downloadImages and checkImages answer
// 2 for an id without a flash region, 5 for an image that is not loaded, 6 for an image longer
// than its region.
class EzrStm32Bootloader {
public:
    static constexpr uint32_t blockSize = 256;
    static constexpr unsigned blockAttempts = 5;
    static constexpr unsigned imageCount = 6;
    static constexpr uint32_t tableAddress = 0x081FFF10;
    static constexpr uint32_t flashEnd = 0x08200000;
    static constexpr uint32_t lineSettleMs = 200;

    static constexpr uint32_t NoSuchRegion = 2;
    static constexpr uint32_t ConnectFailed = 3;
    static constexpr uint32_t BlockFailed = 4;
    static constexpr uint32_t ImageMissing = 5;
    static constexpr uint32_t ImageTooLong = 6;

    // bus: the unmultiplexed controller the slots hang on; multiplexer, resetLine, bootLine
    // (both active low): not owned, outlive this object. images: where downloadImages takes
    // the images (may be set later). clock: the line pauses and the client's waits (null: the
    // process's BootClock).
    EzrStm32Bootloader(SpiBus* bus, MultiplexerInterface* multiplexer, Gpio* resetLine, Gpio* bootLine,
                       Stm32ImageSourceInterface* images = nullptr, BootClock* clock = nullptr);
    virtual ~EzrStm32Bootloader();
    EzrStm32Bootloader(const EzrStm32Bootloader&) = delete;
    EzrStm32Bootloader& operator=(const EzrStm32Bootloader&) = delete;

    void setImageSource(Stm32ImageSourceInterface* images) { images_ = images; }
    // The frame whose board addresses connect uses; null (the default) is the process's frame.
    void setFrame(const FrameDescriptor* frame) { frame_ = frame; }
    // Where progress and retries are printed; stdout unless set.
    void setOutput(std::FILE* output) { output_ = output; }

    // Selects the board of the port (four ports per board) and synchronises with its bootloader.
    ErrorCode connect(bool isOutput, uint32_t port);
    ErrorCode eraseFlash();
    ErrorCode writeBlocks(uint32_t address, const uint8_t* data, uint32_t length);
    // Every id has a region, a loaded image, and fits it: what downloadImages would refuse,
    // found before anything is erased.
    ErrorCode checkImages(const std::vector<unsigned>& ids);
    // Writes the images in list order, then the table of their entries; checks the whole list
    // first, so a refused image leaves the flash untouched.
    ErrorCode downloadImages(const std::vector<unsigned>& ids);
    ErrorCode writeImageTable(const uint8_t* entries, uint32_t count);
    ErrorCode enterBootloader();
    ErrorCode leaveBootloader();
    // Writes a file at address like a block sequence; entry (may be null) receives its start,
    // length, digest and valid flag. Code 2 when it does not open or close.
    ErrorCode flashFile(uint32_t address, const char* path, FirmwareImageEntry* entry);

    // The flash region of an image id: false for an id without one.
    static bool imageRegion(unsigned id, uint32_t& start, uint32_t& size);

private:
    // The client's bus: the raw controller, with the connected slot selected before every
    // transfer under the multiplexer lock.
    class SlotBus : public SpiBus {
    public:
        SlotBus(SpiBus* bus, MultiplexerInterface* multiplexer) : bus_(bus), multiplexer_(multiplexer) {}
        void lock() override;
        void unlock() override;
        ErrorCode transfer(const SpiTransferRecord* records, uint32_t count,
                           const SpiChipSelectConfig* config) override;
        void setChannel(uint32_t channel);
        bool hasChannel() const { return hasChannel_; }

    private:
        SpiBus* bus_;
        MultiplexerInterface* multiplexer_;
        uint32_t channel_ = 0;
        bool hasChannel_ = false;
    };

    // One block with its attempts; i and blocks only for the progress lines.
    ErrorCode writeBlock(uint32_t address, const uint8_t* data, uint32_t length, uint32_t i, uint32_t blocks);
    void printProgress(uint32_t i, uint32_t blocks);
    ErrorCode setLine(Gpio* line, bool active);
    void pauseMs(uint32_t ms);

    SlotBus slotBus_;
    Stm32SpiBootloaderClient client_;
    MultiplexerInterface* multiplexer_;
    Gpio* resetLine_;
    Gpio* bootLine_;
    File file_;
    uint8_t block_[blockSize] = {};
    Stm32ImageSourceInterface* images_;
    BootClock* clock_;
    const FrameDescriptor* frame_ = nullptr;
    std::FILE* output_ = stdout;
};

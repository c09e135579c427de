/*
 * Drives an STM32 chip's bootloader over an SPI bus shared through a multiplexer. SlotBus takes
 * the multiplexer and bus locks for each call and reselects the board's channel before every
 * transfer. connect picks the channel from the frame's multiplexer addresses, and eraseFlash
 * clears the chip. downloadImages checks every requested image before writing any of them, writes
 * each to its fixed region in blocks with retries, then writes an image table. The reset and boot
 * lines sequence the chip into or out of the bootloader. flashFile streams a file to flash while
 * computing its SHA-1 for the table entry.
 */
#include "app/firmware/EzrStm32Bootloader.hpp"

#include <cstring>

#include "Bus/MultiplexerInterface.hpp"
#include "Gpio/Gpio.hpp"
#include "String/Sha1.hpp"
#include "app/BootClock.hpp"
#include "hardware/FirmwareImageEntry.hpp"
#include "hardware/FrameDescriptor.hpp"

namespace {

struct Region {
    uint32_t start;
    uint32_t size;
};

// Image ids 0-5; the DisplayPort region ends where the image table starts.
constexpr Region regions[EzrStm32Bootloader::imageCount] = {
    {0x08000000, 0x00100000}, {0x08100000, 0x00040000}, {0x08100000, 0x00040000},
    {0x08140000, 0x000BFF10}, {0x08140000, 0x000BFF10}, {0x08140000, 0x000BFF10}};

} // namespace

void EzrStm32Bootloader::SlotBus::lock()
{
    multiplexer_->lock();
    bus_->lock();
}

void EzrStm32Bootloader::SlotBus::unlock()
{
    bus_->unlock();
    multiplexer_->unlock();
}

void EzrStm32Bootloader::SlotBus::setChannel(uint32_t channel)
{
    lock();
    // The channel is remembered so that transfer can select it again if another user of the
    // multiplexer switched it.
    channel_ = channel;
    hasChannel_ = true;
    multiplexer_->select(channel);
    unlock();
}

ErrorCode EzrStm32Bootloader::SlotBus::transfer(const SpiTransferRecord* records, uint32_t count,
                                                const SpiChipSelectConfig* config)
{
    lock();
    if (hasChannel_) {
        // Free when nobody re-selected since; otherwise it puts the slot back.
        multiplexer_->select(channel_);
    }
    const ErrorCode result = bus_->transfer(records, count, config);
    unlock();
    return result;
}

EzrStm32Bootloader::EzrStm32Bootloader(SpiBus* bus, MultiplexerInterface* multiplexer, Gpio* resetLine,
                                       Gpio* bootLine, Stm32ImageSourceInterface* images, BootClock* clock)
    : slotBus_(bus, multiplexer), client_(&slotBus_, clock), multiplexer_(multiplexer), resetLine_(resetLine),
      bootLine_(bootLine), images_(images), clock_(clock)
{
}

EzrStm32Bootloader::~EzrStm32Bootloader() = default;

bool EzrStm32Bootloader::imageRegion(unsigned id, uint32_t& start, uint32_t& size)
{
    if (id >= imageCount) {
        return false;
    }
    start = regions[id].start;
    size = regions[id].size;
    return true;
}

void EzrStm32Bootloader::pauseMs(uint32_t ms)
{
    (clock_ != nullptr ? *clock_ : BootClock::get()).sleepMs(ms);
}

ErrorCode EzrStm32Bootloader::connect(bool isOutput, uint32_t port)
{
    const FrameDescriptor* frame = frame_ != nullptr ? frame_ : currentFrameDescriptor();
    std::vector<uint8_t> addresses;
    if (frame == nullptr || !(isOutput ? frame->getOutputSpiMuxAddresses(addresses)
                                       : frame->getInputSpiMuxAddresses(addresses))) {
        return ErrorCode(ConnectFailed);
    }
    // Each board serves portsPerBoard ports, so any port of a board maps to that board's
    // multiplexer address.
    const uint32_t board = port / FrameDescriptor::portsPerBoard;
    if (board >= addresses.size()) {
        // A port past the frame's boards would select whatever sits at a stray channel.
        return ErrorCode(ConnectFailed);
    }
    slotBus_.setChannel(addresses[board]);
    // The channel must be set before connecting, since the client talks through slotBus_.
    ErrorCode result = client_.connect();
    return result.failed() ? result.push(ConnectFailed) : result;
}

ErrorCode EzrStm32Bootloader::eraseFlash()
{
    ErrorCode result = client_.specialErase(0xFFFF);
    return result.failed() ? result.push(ConnectFailed) : result;
}

void EzrStm32Bootloader::printProgress(uint32_t i, uint32_t blocks)
{
    // Progress is printed only every tenth block. Multiples of 20 print '#' and the rest '0'. For
    // example, block 30 of 100 prints "30% 0", with the percent truncated.
    if (i % 10 != 0) {
        return;
    }
    const float percent = static_cast<float>(i) / static_cast<float>(blocks) * 100.0f;
    std::fprintf(output_, "\r%u%% %c", static_cast<unsigned>(percent), i % 20 == 0 ? '#' : '0');
    std::fflush(output_);
}

ErrorCode EzrStm32Bootloader::writeBlock(uint32_t address, const uint8_t* data, uint32_t length, uint32_t i,
                                         uint32_t blocks)
{
    ErrorCode result;
    for (unsigned attempt = 0; attempt < blockAttempts; ++attempt) {
        // The client gets the length minus one in a byte, so a block must hold 1 to 256 bytes.
        result = client_.writeMemory(address, static_cast<uint8_t>(length - 1), data);
        if (!result.failed()) {
            printProgress(i, blocks);
            return result;
        }
        std::fprintf(output_, "\nretry");
    }
    // After blockAttempts failures, the count of blocks written so far is printed and BlockFailed
    // is pushed onto the last error.
    std::fprintf(output_, "\nProgess: %d blocks done from %d\n", static_cast<int>(i),
                 static_cast<int>(blocks));
    std::fflush(output_);
    return result.push(BlockFailed);
}

ErrorCode EzrStm32Bootloader::writeBlocks(uint32_t address, const uint8_t* data, uint32_t length)
{
    // One more than the full blocks, so a length of exactly two blocks counts 3. The printed
    // percent therefore stays below 100 until the closing line.
    const uint32_t blocks = length / blockSize + 1;
    uint32_t i = 0;
    for (uint32_t offset = 0; offset < length; offset += blockSize, ++i) {
        const uint32_t chunk = length - offset < blockSize ? length - offset : blockSize;
        // address + i * blockSize equals address + offset, so each block lands right after the one
        // before. A length of zero writes nothing and still succeeds.
        const ErrorCode result = writeBlock(address + i * blockSize, data + offset, chunk, i, blocks);
        if (result.failed()) {
            return result;
        }
    }
    std::fprintf(output_, "\r100%%  \n");
    std::fflush(output_);
    return ErrorCode();
}

ErrorCode EzrStm32Bootloader::checkImages(const std::vector<unsigned>& ids)
{
    // Every image is checked before anything is written, so an unknown id, a missing image or an
    // oversized image leaves the flash unwritten.
    for (const unsigned id : ids) {
        uint32_t start = 0;
        uint32_t size = 0;
        if (!imageRegion(id, start, size)) {
            return ErrorCode(NoSuchRegion);
        }
        Stm32ImageSourceInterface::Image image;
        if (images_ == nullptr || !images_->getImage(id, image) || image.data == nullptr ||
            image.length == 0 || image.entry == nullptr) {
            return ErrorCode(ImageMissing);
        }
        if (image.length > size) {
            return ErrorCode(ImageTooLong);
        }
    }
    return ErrorCode();
}

ErrorCode EzrStm32Bootloader::downloadImages(const std::vector<unsigned>& ids)
{
    ErrorCode result = checkImages(ids);
    if (result.failed()) {
        return result;
    }
    // Zero-filled, so entries for ids not being downloaded stay all zero in the table.
    uint8_t table[imageCount * FirmwareImageEntry::encodedSize] = {};
    for (const unsigned id : ids) {
        uint32_t start = 0;
        uint32_t size = 0;
        // The result is ignored because checkImages already proved each id has a region.
        imageRegion(id, start, size);
        Stm32ImageSourceInterface::Image image;
        if (!images_->getImage(id, image) || image.entry == nullptr) {
            return ErrorCode(ImageMissing);
        }
        if ((result = writeBlocks(start, image.data, image.length)).failed()) {
            return result;
        }
        image.entry->startAddress = start;
        // Entries are stored in reverse id order: id 0 in the last slot and the highest id in the
        // first.
        image.entry->encode(table + (imageCount - 1 - id) * FirmwareImageEntry::encodedSize);
    }
    // The table is written only after every image, so an image failure leaves the table unwritten.
    return writeBlocks(tableAddress, table, sizeof table);
}

ErrorCode EzrStm32Bootloader::writeImageTable(const uint8_t* entries, uint32_t count)
{
    // The count entries are placed so that the last one ends exactly at flashEnd.
    return writeBlocks(flashEnd - count * FirmwareImageEntry::encodedSize, entries,
                       count * FirmwareImageEntry::encodedSize);
}

ErrorCode EzrStm32Bootloader::setLine(Gpio* line, bool active)
{
    // The line is written inverted, so an active line is driven low. A null line fails with code
    // 1.
    ErrorCode result = line != nullptr ? line->write(!active) : ErrorCode(1);
    // The pause runs even when the write failed.
    pauseMs(lineSettleMs);
    return result.failed() ? result.push(1) : result;
}

ErrorCode EzrStm32Bootloader::enterBootloader()
{
    ErrorCode result;
    // Reset is asserted and the boot line set, then reset is released. The chip restarts with the
    // boot line active, which enters the bootloader. leaveBootloader follows the same order with
    // the boot line inactive.
    if ((result = setLine(resetLine_, true)).failed() || (result = setLine(bootLine_, true)).failed()) {
        return result;
    }
    return setLine(resetLine_, false);
}

ErrorCode EzrStm32Bootloader::leaveBootloader()
{
    ErrorCode result;
    if ((result = setLine(resetLine_, true)).failed() || (result = setLine(bootLine_, false)).failed()) {
        return result;
    }
    return setLine(resetLine_, false);
}

ErrorCode EzrStm32Bootloader::flashFile(uint32_t address, const char* path, FirmwareImageEntry* entry)
{
    if (file_.openRegular(path) != 0) {
        return ErrorCode(2);
    }
    if (entry != nullptr) {
        entry->startAddress = address;
    }
    Sha1Context context;
    sha1Reset(context);
    uint32_t total = 0;
    uint32_t i = 0;
    const off_t size = file_.getSize();
    // An estimate like the one in writeBlocks: one more than the full blocks, or 1 when the size
    // is unknown or zero.
    const uint32_t blocks = size > 0 ? static_cast<uint32_t>(size) / blockSize + 1 : 1;
    for (;; ++i) {
        const int got = file_.readAll(block_, blockSize);
        if (got <= 0) {
            break;
        }
        const uint32_t chunk = static_cast<uint32_t>(got);
        sha1Input(context, block_, chunk);
        const ErrorCode result = writeBlock(address + i * blockSize, block_, chunk, i, blocks);
        if (result.failed()) {
            file_.close();
            return result;
        }
        total += chunk;
        // A short read marks the end of the file. When the size is an exact multiple of blockSize,
        // the next read returns 0 and ends the loop instead.
        if (chunk < blockSize) {
            break;
        }
    }
    std::fprintf(output_, "\r100%%  \n");
    std::fflush(output_);
    if (entry != nullptr) {
        entry->length = total;
        // The entry is marked valid with the byte count written even if the SHA-1 result fails. In
        // that case the digest bytes are left as they were.
        entry->setValid(true);
        if (sha1Result(context) == 1) {
            for (int word = 0; word < 5; ++word) {
                for (int byte = 0; byte < 4; ++byte) {
                    // Each 32-bit digest word is stored low byte first. For example, 0x11223344
                    // becomes 44 33 22 11.
                    entry->digest[4 * word + byte] = static_cast<uint8_t>(context.digest[word] >> (8 * byte));
                }
            }
        }
    }
    return file_.close() == 0 ? ErrorCode() : ErrorCode(2);
}

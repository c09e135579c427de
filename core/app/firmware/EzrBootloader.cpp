/*
 * Drives the shared reset and boot lines of the I/O port microcontrollers and runs blhost and cmp
 * as child processes to program one port at a time. programPort refuses ports beyond the reachable
 * boards, holds and selects the port's multiplexer channel, optionally reads the port's key block
 * from the EEPROM, erases and writes the image, optionally reads it back and compares it with cmp,
 * then optionally writes and verifies the key. enterBootloaderMode, leaveBootloaderMode and
 * resetIoPorts only sequence the lines. file_ is shared by the image size check and the key
 * verification.
 */
#include "app/firmware/EzrBootloader.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Bus/MultiplexerInterface.hpp"
#include "ExternalProcess/ExternalProcess.hpp"
#include "Gpio/Gpio.hpp"
#include "Log/LogPool.hpp"
#include "System/RootPath.hpp"
#include "app/BootClock.hpp"
#include "hardware/Eeprom24xx.hpp"

namespace {

constexpr int levelNotice = 1;
constexpr int levelError = 3;
constexpr const char* readBackFile = "temp";
// Bytes erased at the key address before the key text is written; only keyDataSize (1920) of them
// are then written and read back.
constexpr uint32_t keyRegionSize = 2048;
// Two opening braces, two hex digits per key byte and two closing braces: 2 + 3840 + 2 = 3844
// characters, one more in writeKey's buffer for the NUL.
constexpr size_t keyTextSize = 2 + 2 * EzrBootloader::keyDataSize + 2;

// Holds the multiplexer for the blhost runs of one port: they reach the board through the
// selection, which nobody else may change meanwhile.
class MultiplexerHold {
public:
    explicit MultiplexerHold(MultiplexerInterface* multiplexer) : multiplexer_(multiplexer)
    {
        if (multiplexer_ != nullptr) {
            multiplexer_->lock();
        }
    }
    ~MultiplexerHold()
    {
        if (multiplexer_ != nullptr) {
            multiplexer_->unlock();
        }
    }
    MultiplexerHold(const MultiplexerHold&) = delete;
    MultiplexerHold& operator=(const MultiplexerHold&) = delete;

private:
    MultiplexerInterface* multiplexer_;
};

// Key bytes are overwritten even where the buffer dies right after, which a plain memset
// does not promise.
void fillSecret(void* bytes, size_t length, uint8_t value)
{
    volatile uint8_t* cursor = static_cast<volatile uint8_t*>(bytes);
    for (size_t i = 0; i < length; ++i) {
        cursor[i] = value;
    }
}

// A relative file of the working directory: gone whatever happened to it.
void removeFile(const char* name)
{
    ::unlink(resolvePath(name).c_str());
}

} // namespace

EzrBootloader::EzrBootloader(I2cBus* bus, MultiplexerInterface* multiplexer, Gpio* resetLine, Gpio* bootLine,
                             Log* log, BootClock* clock)
    : multiplexer_(multiplexer),
      eeprom_(std::make_unique<Eeprom24xx>(bus, keyEepromAddress, 512, keyEepromClockHz)),
      resetLine_(resetLine), bootLine_(bootLine), log_(log != nullptr ? log : getCoreLog()), clock_(clock)
{
    if (bootLine_ != nullptr) {
        (void)bootLine_->setOutput(true);
    }
}

EzrBootloader::~EzrBootloader() = default;

uint32_t EzrBootloader::channelOf(bool isOutput, uint32_t port)
{
    // Worked values: input port 0 gives 3*8 + 0 + 4 = 28; input port 3 gives 0 + 0 + 4 = 4; output
    // port 5 gives 2*8 + 1 + 4 + 2 = 23.
    return ((~port) & 3u) * 8u + port / 4u + 4u + (isOutput ? 2u : 0u);
}

uint32_t EzrBootloader::keyBlockOffset(bool isOutput, uint32_t port)
{
    // Ports lie 4096 bytes apart, the input block first and the output block 2048 bytes after it:
    // output port 1 is at 4096 + 2048 = 6144.
    return port * 4096u + (isOutput ? keyBlockSize : 0u);
}

void EzrBootloader::setLine(Gpio* line, bool active)
{
    // The lines are active low, so asserting writes false; a missing line still costs the pause
    // below.
    if (line != nullptr) {
        (void)line->write(!active);
    }
    (clock_ != nullptr ? *clock_ : BootClock::get()).sleepMs(lineSettleMs);
}

void EzrBootloader::enterBootloaderMode()
{
    // Reset asserted, boot line asserted, reset released: the boards come out of reset with the
    // boot line held, after three pauses of 200 ms.
    setLine(resetLine_, true);
    setLine(bootLine_, true);
    setLine(resetLine_, false);
}

void EzrBootloader::leaveBootloaderMode()
{
    // Same order with the boot line released, then leaveWaitMs (5000 ms) more before returning.
    setLine(resetLine_, true);
    setLine(bootLine_, false);
    setLine(resetLine_, false);
    (clock_ != nullptr ? *clock_ : BootClock::get()).sleepMs(leaveWaitMs);
}

void EzrBootloader::resetIoPorts()
{
    // A reset pulse that leaves the boot line as it is.
    setLine(resetLine_, true);
    setLine(resetLine_, false);
}

int EzrBootloader::run(const char* path, const char* const* arguments, size_t secretFrom)
{
    ExternalProcess process(log_);
    // The argument vector of exec is not const-qualified; nothing writes through it.
    char* const* argv = const_cast<char* const*>(arguments);
    const int started =
        secretFrom == ~size_t{0} ? process.start(path, argv) : process.start(path, argv, secretFrom);
    // -1 when the process could not start or be waited for; otherwise its own exit status, where 0
    // is success for blhost and cmp.
    if (started != 0 || process.wait() != 0) {
        return -1;
    }
    return process.getExitCode();
}

bool EzrBootloader::readKeyBlock(bool isOutput, uint32_t port, uint8_t* block)
{
    ErrorCode result;
    // Up to keyReadAttempts (5) reads, stopping at the first success; result holds the last
    // attempt, so a success after failures counts.
    for (unsigned attempt = 0; attempt < keyReadAttempts; ++attempt) {
        result = eeprom_->read(keyBlockOffset(isOutput, port), block, keyBlockSize);
        if (!result.failed()) {
            break;
        }
    }
    if (result.failed()) {
        log_->log(levelError, "SW", result.getValue(), "Bootloader: EEPROM read error: %d\n",
                  static_cast<int>(result.getValue()));
        return false;
    }
    // The last two bytes of the block must hold the marker values tested here. Otherwise the port
    // is skipped before its flash is erased.
    if (block[keyBlockSize - 2] != 0xDE || block[keyBlockSize - 1] != 0xAD) {
        log_->log(levelError, "SW", 0,
                  "Bootloader: HDCP key block in EEPROM not valid! Firmware update skipped.");
        std::fprintf(output_, "HDCP key block in EEPROM not valid! Firmware update skipped.\n");
        std::fflush(output_);
        return false;
    }
    return true;
}

bool EzrBootloader::verifyKeyFile(const char* name, const uint8_t* block)
{
    uint8_t readBack[keyDataSize];
    // Filled before use so the wipe below clears a defined buffer even when the file could not be
    // read.
    std::memset(readBack, 0xFF, sizeof readBack);
    bool verified = false;
    if (file_.openRegular(name) != 0) {
        log_->log(levelError, "SW", 0, "Bootloader: Could not open the HDCP key checker file!");
    } else if (file_.getSize() != static_cast<off_t>(keyDataSize)) {
        log_->log(levelError, "SW", 0, "Bootloader: Invalid HDCP key checker file!");
    } else if (file_.readAll(readBack, keyDataSize) != static_cast<int>(keyDataSize)) {
        log_->log(levelError, "SW", 0, "Bootloader: Error while reading from HDCP key file!");
    } else {
        uint32_t errors = 0;
        for (uint32_t i = 0; i < keyDataSize; ++i) {
            if (readBack[i] == block[i]) {
                continue;
            }
            // Only the first differing byte is logged; errors still counts every difference for
            // the summary.
            if (errors == 0) {
                log_->log(levelError, "SW", i,
                          "Bootloader: Byte mismatch at 0x%04X! Supposed to be %02X instead of %02X.\n", i,
                          block[i], readBack[i]);
            }
            ++errors;
        }
        if (errors != 0) {
            log_->log(levelError, "SW", errors, "Bootloader: Overwritten HDCP key verification: %d errors!",
                      static_cast<int>(errors));
        } else {
            log_->log(levelNotice, "SW", 0, "Bootloader: Overwritten HDCP key verification successful.");
            verified = true;
        }
    }
    // Closed and wiped on every branch, so file_ is free for the next user and no read-back bytes
    // stay in memory.
    file_.close();
    fillSecret(readBack, sizeof readBack, 0xFF);
    return verified;
}

bool EzrBootloader::writeKey(const uint8_t* block, bool isOutput, uint32_t port)
{
    char fileName[8] = "key";
    char suffix[3];
    // Output port 2 gives "key" + "O2" = "keyO2", a name in the working directory that removeFile
    // later resolves.
    std::snprintf(suffix, sizeof suffix, "%c%01u", isOutput ? 'O' : 'I', static_cast<unsigned>(port));
    std::strcat(fileName, suffix);

    static const char digits[] = "0123456789ABCDEF";
    char keyText[keyTextSize + 1];
    keyText[0] = '{';
    keyText[1] = '{';
    // Each byte becomes two uppercase hex digits, high nibble first: 0x3A becomes "3A" at
    // positions 2 + 2*i and 3 + 2*i.
    for (uint32_t i = 0; i < keyDataSize; ++i) {
        keyText[2 + 2 * i] = digits[block[i] >> 4];
        keyText[3 + 2 * i] = digits[block[i] & 0xF];
    }
    keyText[keyTextSize - 2] = '}';
    keyText[keyTextSize - 1] = '}';
    keyText[keyTextSize] = '\0';

    // Built once per process: "2048" as the erase length and "1920" as the read-back length.
    static const std::string regionSize = std::to_string(keyRegionSize);
    static const std::string dataSize = std::to_string(keyDataSize);
    const char* const erase[] = {"blhost",           "--spi", spiDevice, "flash-erase-region", "0x00011000",
                                 regionSize.c_str(), nullptr};
    const char* const write[] = {"blhost",     "--spi", spiDevice, "write-memory",
                                 "0x00011000", keyText, nullptr};
    const char* const readBack[] = {"blhost",     "--spi",          spiDevice, "read-memory",
                                    "0x00011000", dataSize.c_str(), fileName,  nullptr};
    bool ok = false;
    // Erase the key region, write the text, read 1920 bytes back into the key file, compare; each
    // failure skips the later steps but still reaches the wipe and removal.
    if (run(blhostPath, erase) != 0) {
        log_->log(levelError, "HW", 0, "Bootloader: Could not erase ioport key");
    } else if (run(blhostPath, write, 5) != 0) {
        // From argument 5 on: the key text never reaches the log.
        log_->log(levelError, "HW", 0, "Bootloader: Could not write ioport key");
    } else if (run(blhostPath, readBack) != 0) {
        log_->log(levelError, "HW", 0, "Bootloader: Could not read ioport key");
    } else {
        ok = verifyKeyFile(fileName, block);
    }
    fillSecret(keyText, sizeof keyText, 0);
    // A failed read-back may still have left part of the key behind.
    removeFile(fileName);
    return ok;
}

bool EzrBootloader::programPort(bool isOutput, uint32_t port, bool verify, bool writeKeyBlock)
{
    const char letter = isOutput ? 'O' : 'I';
    // Boards hold four ports: port 7 is on board 1 and allowed, port 8 is on board 2 and refused.
    // The logged port number is one-based.
    if (port / 4u >= boardsReached) {
        // Beyond the second board the channel formula's board bits run into the port bits.
        log_->log(levelError, "SW", port,
                  "Bootloader: Port %c%u lies beyond the boards the programmer reaches", letter,
                  static_cast<unsigned>(port + 1));
        return false;
    }
    // The hold lasts until return, across every blhost run and the key write, so the selected
    // channel stays the same throughout.
    MultiplexerHold hold(multiplexer_);
    if (multiplexer_ != nullptr) {
        multiplexer_->select(channelOf(isOutput, port));
    }

    uint8_t block[keyBlockSize];
    // Wipe's destructor clears the key block on every return path, including the early ones.
    struct Wipe {
        uint8_t* bytes;
        ~Wipe() { fillSecret(bytes, keyBlockSize, 0xFF); }
    } wipe{block};
    // Without a key request the block stays 0xFF and is never written.
    std::memset(block, 0xFF, sizeof block);
    // The key is read before anything is erased, so an unreadable or invalid key block leaves the
    // port's flash as it was.
    if (writeKeyBlock && !readKeyBlock(isOutput, port, block)) {
        return false;
    }

    // The image must be there before the microcontroller's flash is erased.
    if (file_.openRegular(imagePath) != 0) {
        log_->log(levelError, "SW", 0, "Bootloader: Could not open %s!", imagePath);
        return false;
    }
    const off_t size = file_.getSize();
    file_.close();
    // A negative size means getSize failed.
    if (size < 0) {
        log_->log(levelError, "SW", 0, "Bootloader: Invalid file size %s!", imagePath);
        return false;
    }
    char sizeText[24];
    // The decimal size is the byte count blhost reads back for the comparison.
    std::snprintf(sizeText, sizeof sizeText, "%d", static_cast<int>(size));
    std::fprintf(output_, "File size: %d\n", static_cast<int>(size));
    std::fflush(output_);

    // The whole flash is erased, so the key, when asked for, is written again to 0x00011000 only
    // after the image.
    const char* const erase[] = {"blhost", "--spi", spiDevice, "flash-erase-all-unsecure", nullptr};
    if (run(blhostPath, erase) != 0) {
        log_->log(levelError, "HW", 0, "Bootloader: Could not erase ioport flash");
        return false;
    }
    const char* const write[] = {"blhost",     "--spi",   spiDevice, "write-memory",
                                 "0x00000000", imagePath, nullptr};
    if (run(blhostPath, write) != 0) {
        log_->log(levelError, "HW", 0, "Bootloader: Could not program ioport microcontoller");
        return false;
    }
    if (verify) {
        const char* const readBack[] = {"blhost",     "--spi",  spiDevice,    "read-memory",
                                        "0x00000000", sizeText, readBackFile, nullptr};
        if (run(blhostPath, readBack) != 0) {
            // "temp" is removed on this failure as well as after the comparison, so no read-back
            // copy stays behind.
            removeFile(readBackFile);
            log_->log(levelError, "HW", 0, "Bootloader: Could not read ioport flash");
            return false;
        }
        const char* const compare[] = {"cmp", "-s", imagePath, readBackFile, nullptr};
        // cmp -s exits 0 only for identical files; a difference, a cmp error or -1 from run all
        // fail.
        const int status = run(cmpPath, compare);
        removeFile(readBackFile);
        if (status != 0) {
            log_->log(levelError, "HW", static_cast<uint32_t>(status),
                      "Bootloader: Program verification failed!");
            std::fprintf(output_, "Verification failed!");
            std::fflush(output_);
            return false;
        }
        log_->log(levelNotice, "HW", 0, "Bootloader: Program verification successful.");
        std::fprintf(output_, "Verification successful!");
        std::fflush(output_);
    }
    // The key comes last, after the image is written and, if asked, verified.
    if (writeKeyBlock && !writeKey(block, isOutput, port)) {
        return false;
    }
    log_->log(levelNotice, "SW", 0, "Bootloader: Updating port %c%d finished successfully!", letter,
              static_cast<int>(port + 1));
    return true;
}

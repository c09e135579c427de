#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "FileDescriptor/File.hpp"

class BootClock;
class Eeprom24xx;
class Gpio;
class I2cBus;
class Log;
class MultiplexerInterface;

// Programs the Kinetis microcontroller of one I/O port at a time with the external blhost over
// /dev/spidev1.0 (erase, write, optional read-back with cmp, optional HDCP key block from the
// control unit's key EEPROM), and owns the reset and boot-mode lines that every board shares
// (both active low).
//
// The key travels as blhost's one argument of hexadecimal text: it is never logged, the text
// and every copy are wiped after use, and the read-back files ("temp", the key file in the
// working directory) are removed on every path once written.
class EzrBootloader {
public:
    static constexpr const char* blhostPath = "/usr/bin/blhost";
    static constexpr const char* cmpPath = "/usr/bin/cmp";
    static constexpr const char* imagePath = "/usr/share/firmware/main/kinetis_fw.bin";
    static constexpr const char* spiDevice = "/dev/spidev1.0";
    static constexpr uint8_t keyEepromAddress = 0xA0;
    static constexpr uint32_t keyEepromClockHz = 400000;
    static constexpr uint32_t keyBlockSize = 2048;
    static constexpr uint32_t keyDataSize = 1920;
    static constexpr unsigned keyReadAttempts = 5;
    // The channel formula reaches the first two boards of a direction only.
    static constexpr uint32_t boardsReached = 2;
    static constexpr uint32_t lineSettleMs = 200;
    static constexpr uint32_t leaveWaitMs = 5000;

    // bus: the I2C bus of the key EEPROM; multiplexer, resetLine, bootLine: not owned, outlive
    // this object. log: null is the core log. clock: the line pauses (null: the process's).
    // Drives the boot-mode line inactive.
    EzrBootloader(I2cBus* bus, MultiplexerInterface* multiplexer, Gpio* resetLine, Gpio* bootLine,
                  Log* log = nullptr, BootClock* clock = nullptr);
    virtual ~EzrBootloader();
    EzrBootloader(const EzrBootloader&) = delete;
    EzrBootloader& operator=(const EzrBootloader&) = delete;

    // Where the verification lines are printed; stdout unless set.
    void setOutput(std::FILE* output) { output_ = output; }

    void enterBootloaderMode();
    void leaveBootloaderMode();
    void resetIoPorts();
    // True when the port was programmed and, as asked, verified and given its key. A port on a
    // board beyond the second of its direction is refused before anything happens.
    bool programPort(bool isOutput, uint32_t port, bool verify, bool writeKey);

    // The multiplexer channel of a port (meaningful for the first two boards of a direction).
    static uint32_t channelOf(bool isOutput, uint32_t port);
    // The port's key block in the EEPROM.
    static uint32_t keyBlockOffset(bool isOutput, uint32_t port);

private:
    // Runs a program with the null-terminated arguments (argument 0 first); those from
    // secretFrom on are never logged. Its exit status, or -1 when it could not run.
    int run(const char* path, const char* const* arguments, size_t secretFrom = ~size_t{0});
    bool readKeyBlock(bool isOutput, uint32_t port, uint8_t* block);
    bool writeKey(const uint8_t* block, bool isOutput, uint32_t port);
    bool verifyKeyFile(const char* name, const uint8_t* block);
    void setLine(Gpio* line, bool active);

    MultiplexerInterface* multiplexer_;
    std::unique_ptr<Eeprom24xx> eeprom_;
    Gpio* resetLine_;
    Gpio* bootLine_;
    File file_;
    Log* log_;
    BootClock* clock_;
    std::FILE* output_ = stdout;
};

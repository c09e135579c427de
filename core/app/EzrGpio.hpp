#pragma once

#include <cstdint>

#include "FileDescriptor/DeviceFile.hpp"
#include "Gpio/GpioBus.hpp"
#include "Lock/Lock.hpp"

class Log;

// The six control lines of the product's GPIO driver (/dev/ezrgpio), all outputs:
//   0 reset of the I/O boards' microcontrollers (active low)   3 unused
//   1, 2 pulsed with line 0 by the boot's board reset          4 buzzer (sounds while high)
//   5 update strobe of the crosspoint chips
// The driver cannot be read back: the levels last requested are the only record, and every
// read answers from them. A request the driver refuses (or a device that did not open) still
// updates that record and is reported to the caller as success, so a line user never stops
// on it; the first such failure is logged.
class EzrGpio : public GpioBus {
public:
    static constexpr uint8_t lineCount = 6;
    static constexpr uint32_t allLines = (1u << lineCount) - 1;
    // Line n is driven with request firstRequest + n, the level (1 or 0) as its argument.
    static constexpr unsigned long firstRequest = 666;

    // Opens the device and drives lines 0-5, in order, to their resting levels (5 high, the
    // others low). log: where the first failure goes; null is the core log.
    explicit EzrGpio(Log* log = nullptr);
    ~EzrGpio() override = default;
    EzrGpio(const EzrGpio&) = delete;
    EzrGpio& operator=(const EzrGpio&) = delete;

    ErrorCode setInput(uint8_t pin) override;    // NotSupported: every line is an output
    ErrorCode setInputs(uint32_t mask) override; // NotSupported
    ErrorCode setOutput(uint8_t pin, bool level) override;
    ErrorCode setOutputs(uint32_t mask, uint32_t levels) override;
    ErrorCode getDirection(uint8_t pin, uint32_t& direction) override;
    ErrorCode readInput(uint8_t pin, bool& level) override;
    ErrorCode readInputs(uint32_t& levels) override;
    ErrorCode readOutput(uint8_t pin, bool& level) override;
    ErrorCode readOutputs(uint32_t& levels) override;
    ErrorCode writeOutput(uint8_t pin, bool level) override;
    ErrorCode writeOutputs(uint32_t levels) override;
    // Lowest line first; mask bits above line 5 are ignored. Always succeeds.
    ErrorCode writeOutputsMasked(uint32_t mask, uint32_t levels) override;

private:
    // Caller holds mutex_.
    void setLineLocked(uint8_t line, bool level);
    void reportFailure(int error, const char* what, unsigned line);

    DeviceFile device_;
    uint32_t levels_ = 0; // guarded by mutex_
    Mutex mutex_;
    bool failureLogged_ = false; // guarded by mutex_, or before any other thread has the object
    Log* log_;
};

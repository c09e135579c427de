#pragma once

#include <cstdint>

#include "Bus/MultiplexerInterface.hpp"
#include "FileDescriptor/DeviceFile.hpp"
#include "Lock/Lock.hpp"

class Log;

// The SPI chip-select multiplexer driver (/dev/spimux): ioctl 666 with the channel as its
// argument routes both SPI controllers to that board slot or chip. The boot opens the device;
// until then select does nothing.
//
// The recursive mutex is the one multiplexer lock of both controllers (see
// MultiplexerInterface): MultiplexedSpiBus holds it across selection and transfer.
class SpiMultiplexerDevice : public DeviceFile, public MultiplexerInterface {
public:
    static constexpr unsigned long selectRequest = 666;
    static constexpr uint32_t noChannel = 0xFFFFFFFF;

    // log: where the first refused selection is reported; null is the core log.
    explicit SpiMultiplexerDevice(Log* log = nullptr);
    ~SpiMultiplexerDevice() override = default;

    // Asks the driver only when the channel differs from the one in place, then waits for the
    // lines to settle. A refused request leaves no channel remembered, so the next select of
    // any channel asks the driver again rather than trusting a selection that never happened.
    void select(uint32_t channel) override;
    void lock() override;
    void unlock() override;

    // The channel the driver last accepted, noChannel when none (or after a refusal).
    uint32_t getSelectedChannel();

protected:
    // The multiplexer's settling time after a change, 100 microseconds.
    virtual void settle();

private:
    RecursiveMutex mutex_;
    uint32_t selected_ = noChannel; // guarded by mutex_
    bool refusalLogged_ = false;    // guarded by mutex_
    Log* log_;
};

#pragma once

#include <cstdint>

#include "Gpio/Gpio.hpp"
#include "Lock/Lock.hpp"
#include "crosspoint/CrosspointHardwareInterface.hpp"
#include "hardware/adn4612/Adn4612Driver.hpp"

class Log;

// The four chips of the 1U frame as one 12x12 crosspoint; every connection goes to all four
// chips at once. Inputs and outputs are 1-based here, receivers and transmitters 0-based on
// the chips. connect and disconnect write the chips at once; commit makes them apply the
// switch map (a low pulse on the update line, or the update register of each chip).
//
// A connected output's transmitter follows its input's receiver flag (setInputEnabled).
// Failures are logged at level 3 under "HW" with the chip as code; a failing chip does not
// stop the others.
//
// Commands, the I/O thread (setInputEnabled) and the adapter's timer (commit, pollInputs)
// share the object: its state and each sequence of chip writes are under one lock, taken
// before the drivers' own.
class Adn4612Crosspoint : public CrosspointHardwareInterface {
public:
    static constexpr uint8_t chipCount = 4;
    static constexpr uint8_t portCount = Adn4612Driver::portCount;
    static constexpr uint32_t updatePulseMicroseconds = 100;

    // drivers: copied, not owned. updateGpio: not owned, may be null (then the chips' update
    // register is written). log: null is the core log.
    Adn4612Crosspoint(Adn4612Driver* const drivers[chipCount], Gpio* updateGpio, Log* log = nullptr);
    ~Adn4612Crosspoint() override = default;
    Adn4612Crosspoint(const Adn4612Crosspoint&) = delete;
    Adn4612Crosspoint& operator=(const Adn4612Crosspoint&) = delete;

    // Byte k for input k + 1: 1 when no chip reports its receiver without signal.
    const uint8_t* getInputStates() override;
    uint32_t getInputCount() override { return portCount; }
    uint32_t getOutputCount() override { return portCount; }
    void connect(uint32_t input, uint32_t output) override;
    void disconnect(uint32_t input, uint32_t output) override;
    void commit() override;
    void setInputEnabled(uint32_t input, bool on) override;

    // Reads every chip's receiver status into the input states.
    void pollInputs();
    // The 0-based input last connected to output (1-12); 0 also before the first connection
    // and after a disconnection, the same as input 1.
    uint8_t getOutputMapEntry(uint32_t output);

private:
    void pulseUpdateLine();

    Adn4612Driver* drivers_[chipCount];
    Gpio* const updateGpio_;
    Log* const log_;
    RecursiveMutex lock_;
    // All guarded by lock_. The map holds 0-based inputs.
    uint8_t inputStates_[portCount] = {};
    uint8_t outputMap_[portCount] = {};
    uint8_t receiverFlags_[portCount] = {};
};

/*
 * Drives four chips as one crosspoint, mirroring each command to all of them under one recursive
 * lock. Commands change chip registers at once and record the routing in outputMap_ and
 * receiverFlags_. setInputEnabled uses these to switch the transmitters fed by an input. commit
 * then latches the switch map, and pollInputs refreshes the input states that getInputStates
 * exposes.
 */
#include "hardware/adn4612/Adn4612Crosspoint.hpp"

#include <chrono>

#include "Lock/ScopedLock.hpp"
#include "Log/LogPool.hpp"

namespace {

constexpr int errorLevel = 3;
constexpr const char* source = "HW";

} // namespace

Adn4612Crosspoint::Adn4612Crosspoint(Adn4612Driver* const drivers[chipCount], Gpio* updateGpio, Log* log)
    : updateGpio_(updateGpio), log_(log != nullptr ? log : getCoreLog())
{
    for (uint8_t chip = 0; chip < chipCount; ++chip) {
        drivers_[chip] = drivers[chip];
    }
}

const uint8_t* Adn4612Crosspoint::getInputStates()
{
    return inputStates_;
}

void Adn4612Crosspoint::connect(uint32_t input, uint32_t output)
{
    // Example: connect(3, 5) makes receiver 2 feed transmitter 4.
    if (input < 1 || input > portCount || output < 1 || output > portCount) {
        return;
    }
    ScopedLock hold(lock_);
    const auto receiver = static_cast<uint8_t>(input - 1);
    const auto transmitter = static_cast<uint8_t>(output - 1);
    outputMap_[transmitter] = receiver;
    for (uint8_t chip = 0; chip < chipCount; ++chip) {
        Adn4612Driver* driver = drivers_[chip];
        // The transmitter is lit only if its input is enabled; if enabling fails, that chip's
        // switch map is not written.
        if (!driver->enableTransmitter(transmitter, receiverFlags_[receiver] != 0) ||
            !driver->writeSwitchMap(0, receiver, transmitter)) {
            log_->log(errorLevel, source, chip, "XP: Cannot connect Xp on chip num %u", chip);
        }
    }
}

void Adn4612Crosspoint::disconnect(uint32_t input, uint32_t output)
{
    // Input 0 disconnects whatever is on the output; any other input must match the current entry,
    // or nothing changes.
    if (input > portCount || output < 1 || output > portCount) {
        return;
    }
    ScopedLock hold(lock_);
    const auto transmitter = static_cast<uint8_t>(output - 1);
    // Example: with output 5 on input 3 (entry 2), disconnect(1, 5) returns here, while
    // disconnect(3, 5) or disconnect(0, 5) goes on.
    if (input != 0 && outputMap_[transmitter] != input - 1) {
        return;
    }
    // The entry goes back to 0, as after construction; the switch map keeps its entry: a dark
    // transmitter carries nothing.
    outputMap_[transmitter] = 0;
    for (uint8_t chip = 0; chip < chipCount; ++chip) {
        if (!drivers_[chip]->enableTransmitter(transmitter, false)) {
            log_->log(errorLevel, source, chip, "XP: Cannot disconnect Xp on chip num %u", chip);
        }
    }
}

void Adn4612Crosspoint::commit()
{
    ScopedLock hold(lock_);
    // Every commit latches, whether or not anything changed since the last one.
    if (updateGpio_ != nullptr) {
        pulseUpdateLine();
        return;
    }
    for (Adn4612Driver* driver : drivers_) {
        driver->strobeUpdate();
    }
}

// This runs with lock_ held, so other users wait through the whole pulse.
void Adn4612Crosspoint::pulseUpdateLine()
{
    // The line rests high; the chips latch at the end of the low pulse. The pulse is far
    // shorter than a scheduler tick, so it spins on the monotonic clock instead of sleeping.
    updateGpio_->setLow();
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(updatePulseMicroseconds);
    while (std::chrono::steady_clock::now() < end) {
    }
    updateGpio_->setHigh();
}

void Adn4612Crosspoint::setInputEnabled(uint32_t input, bool on)
{
    if (input < 1 || input > portCount) {
        return;
    }
    ScopedLock hold(lock_);
    const auto receiver = static_cast<uint8_t>(input - 1);
    receiverFlags_[receiver] = on ? 1 : 0;
    for (uint8_t chip = 0; chip < chipCount; ++chip) {
        if (!drivers_[chip]->enableReceiver(receiver, on)) {
            log_->log(errorLevel, source, chip, "XP: Cannot enable or disable receiver on Xp chip num %u",
                      chip);
        }
    }
    // Outputs never connected, or since disconnected, hold 0, so they follow input 1 here.
    for (uint8_t transmitter = 0; transmitter < portCount; ++transmitter) {
        if (outputMap_[transmitter] != receiver) {
            continue;
        }
        for (uint8_t chip = 0; chip < chipCount; ++chip) {
            if (!drivers_[chip]->enableTransmitter(transmitter, on)) {
                log_->log(errorLevel, source, chip,
                          "XP: Cannot enable or disable transmitter on Xp chip num %u", chip);
            }
        }
    }
}

void Adn4612Crosspoint::pollInputs()
{
    uint16_t noSignal = 0;
    for (Adn4612Driver* driver : drivers_) {
        // A receiver counts as without signal if any chip sets its bit.
        noSignal = static_cast<uint16_t>(noSignal | driver->readStatusWord());
    }
    // The chips are read outside lock_, since the drivers take their own locks.
    ScopedLock hold(lock_);
    for (uint8_t input = 0; input < portCount; ++input) {
        // Example: noSignal 0x004 marks input 3 as 0 and every other input as 1.
        inputStates_[input] = (noSignal & (1u << input)) == 0 ? 1 : 0;
    }
}

uint8_t Adn4612Crosspoint::getOutputMapEntry(uint32_t output)
{
    // An output out of range returns 0, the same as an output mapped to input 1.
    if (output < 1 || output > portCount) {
        return 0;
    }
    ScopedLock hold(lock_);
    return outputMap_[output - 1];
}

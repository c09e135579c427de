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
    // Nothing is connected before the first connect: an input enable must not switch on
    // outputs that were never given to it.
    for (uint8_t& entry : outputMap_) {
        entry = disconnected;
    }
}

const uint8_t* Adn4612Crosspoint::getInputStates()
{
    return inputStates_;
}

void Adn4612Crosspoint::connect(uint32_t input, uint32_t output)
{
    if (input < 1 || input > portCount || output < 1 || output > portCount) {
        return;
    }
    ScopedLock hold(lock_);
    outputMap_[output - 1] = static_cast<uint8_t>(input - 1);
    writeOutputLocked(static_cast<uint8_t>(output - 1));
}

void Adn4612Crosspoint::disconnect(uint32_t input, uint32_t output)
{
    if (input > portCount || output < 1 || output > portCount) {
        return;
    }
    ScopedLock hold(lock_);
    const auto transmitter = static_cast<uint8_t>(output - 1);
    if (input != 0 && outputMap_[transmitter] != input - 1) {
        return;
    }
    outputMap_[transmitter] = disconnected;
    writeOutputLocked(transmitter);
}

void Adn4612Crosspoint::writeOutputLocked(uint8_t transmitter)
{
    const uint8_t input = outputMap_[transmitter];
    for (uint8_t chip = 0; chip < chipCount; ++chip) {
        Adn4612Driver* driver = drivers_[chip];
        if (input == disconnected) {
            // The switch map keeps its entry: a dark transmitter carries nothing.
            if (!driver->enableTransmitter(transmitter, false)) {
                log_->log(errorLevel, source, chip, "XP: Cannot disconnect Xp on chip num %u", chip);
            }
            continue;
        }
        if (!driver->enableTransmitter(transmitter, receiverFlags_[input] != 0) ||
            !driver->writeSwitchMap(0, input, transmitter)) {
            log_->log(errorLevel, source, chip, "XP: Cannot connect Xp on chip num %u", chip);
        }
    }
}

void Adn4612Crosspoint::commit()
{
    ScopedLock hold(lock_);
    if (rewriteAll_) {
        rewriteAll_ = false;
        // A reset chip also lost its receiver enables: without them its routes carry nothing.
        for (uint8_t receiver = 0; receiver < portCount; ++receiver) {
            for (uint8_t chip = 0; chip < chipCount; ++chip) {
                if (!drivers_[chip]->enableReceiver(receiver, receiverFlags_[receiver] != 0)) {
                    log_->log(errorLevel, source, chip,
                              "XP: Cannot enable or disable receiver on Xp chip num %u", chip);
                }
            }
        }
        for (uint8_t transmitter = 0; transmitter < portCount; ++transmitter) {
            writeOutputLocked(transmitter);
        }
    }
    // Every commit latches, whether or not anything changed since the last one.
    if (updateGpio_ != nullptr) {
        pulseUpdateLine();
        return;
    }
    for (Adn4612Driver* driver : drivers_) {
        driver->strobeUpdate();
    }
}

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
        noSignal = static_cast<uint16_t>(noSignal | driver->readStatusWord());
    }
    ScopedLock hold(lock_);
    for (uint8_t input = 0; input < portCount; ++input) {
        inputStates_[input] = (noSignal & (1u << input)) == 0 ? 1 : 0;
    }
}

void Adn4612Crosspoint::markAllOutputsChanged()
{
    ScopedLock hold(lock_);
    rewriteAll_ = true;
}

uint32_t Adn4612Crosspoint::getConnectedInput(uint32_t output)
{
    if (output < 1 || output > portCount) {
        return 0;
    }
    ScopedLock hold(lock_);
    const uint8_t input = outputMap_[output - 1];
    return input == disconnected ? 0 : input + 1u;
}

#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "crosspoint/CrosspointHardwareInterface.hpp"
#include "hardware/m21x48/PortNumberTranslator.hpp"

class Gpio;
class Log;
class M21x48Driver;

// The M21x48 chips of a frame as one switching hardware: records each output's input, writes
// only changed outputs lane by lane into intermediate configuration 1, then makes every chip
// apply it at once (a pulse on the update line, or a strobe write per chip). Turns the chips'
// LOS bits into one state byte per input.
//
// connect, disconnect and commit run under the engine's crosspoint lock;
// pollInputs and getInputStates on the timer thread. No lock of its own; the drivers guard the
// chips.
class M21x48Crosspoint : public CrosspointHardwareInterface {
public:
    static constexpr uint32_t MaxPorts = 48;
    static constexpr uint8_t NotConnected = 0xFF;
    static constexpr unsigned LaneCount = 4;
    // How long the update line stays low.
    static constexpr unsigned LatchLowMicroseconds = 10;

    // drivers (index = chip number) and updateGpio (may be null) are not owned; the translator
    // is. Counts above MaxPorts are cut to it. log null: the core log.
    M21x48Crosspoint(std::vector<M21x48Driver*> drivers, Gpio* updateGpio, uint8_t inputCount,
                     uint8_t outputCount, std::unique_ptr<PortNumberTranslator> translator,
                     std::vector<std::vector<uint8_t>> idleInputPortsPerChip,
                     std::vector<std::vector<uint8_t>> idleOutputPortsPerChip, Log* log = nullptr);
    ~M21x48Crosspoint() override;
    M21x48Crosspoint(const M21x48Crosspoint&) = delete;
    M21x48Crosspoint& operator=(const M21x48Crosspoint&) = delete;

    const uint8_t* getInputStates() override { return inputStates_.data(); }
    uint32_t getInputCount() override { return inputCount_; }
    uint32_t getOutputCount() override { return outputCount_; }
    // 1-based; out-of-range numbers are ignored.
    void connect(uint32_t input, uint32_t output) override;
    void disconnect(uint32_t input, uint32_t output) override;
    // Writes every changed output and clears its mark, also when a lane failed (logged); then
    // latches, also when nothing changed.
    void commit() override;
    // These chips have no per-input switch.
    void setInputEnabled(uint32_t, bool) override {}
    virtual void pollInputs();

    // The recorded input of a 0-based output, NotConnected for none; and its pending mark.
    uint8_t connectedInput(uint32_t outputIndex) const;
    bool isOutputChanged(uint32_t outputIndex) const;

private:
    void writeOutput(uint32_t outputIndex);
    void latch();
    M21x48Driver* driverOf(uint8_t chip) const;

    uint8_t inputCount_;
    std::array<bool, MaxPorts> changed_{};
    std::array<uint8_t, MaxPorts> inputStates_{};
    std::vector<uint8_t> outputMap_;
    std::vector<std::vector<uint8_t>> idleInputPorts_;
    std::vector<std::vector<uint8_t>> idleOutputPorts_;
    Gpio* const updateGpio_;
    std::vector<M21x48Driver*> drivers_;
    std::unique_ptr<PortNumberTranslator> translator_;
    uint8_t outputCount_;
    Log* const log_;
};

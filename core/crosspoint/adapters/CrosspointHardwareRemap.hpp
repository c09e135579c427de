#pragma once

#include <cstdint>
#include <vector>

#include "crosspoint/CrosspointHardwareInterface.hpp"

// Switching hardware whose frame ports sit on other chip ports than their numbers say: every
// call is passed on to the inner hardware with the port numbers translated. Numbers outside the
// frame's counts never reach the chips.
class CrosspointHardwareRemap : public CrosspointHardwareInterface {
public:
    // inner is not owned. The counts are the frame's, whatever the inner hardware has.
    CrosspointHardwareRemap(uint32_t inputCount, uint32_t outputCount, CrosspointHardwareInterface* inner);
    ~CrosspointHardwareRemap() override;
    CrosspointHardwareRemap(const CrosspointHardwareRemap&) = delete;
    CrosspointHardwareRemap& operator=(const CrosspointHardwareRemap&) = delete;

    const uint8_t* getInputStates() override;
    uint32_t getInputCount() override { return inputCount_; }
    uint32_t getOutputCount() override { return outputCount_; }
    void connect(uint32_t input, uint32_t output) override;
    // input 0 stays 0 (whatever feeds the output).
    void disconnect(uint32_t input, uint32_t output) override;
    void commit() override;
    void setInputEnabled(uint32_t input, bool on) override;

    // The 0-based chip port of a 0-based frame port.
    virtual uint32_t remapInput(uint32_t index) const = 0;
    virtual uint32_t remapOutput(uint32_t index) const = 0;

protected:
    CrosspointHardwareInterface* inner() const { return inner_; }

private:
    const uint32_t inputCount_;
    const uint32_t outputCount_;
    CrosspointHardwareInterface* const inner_;
    // Sized once, so reading the states allocates nothing.
    std::vector<uint8_t> inputStates_;
};

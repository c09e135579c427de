/*
 * Stands in for the chips behind a remap: each call is recorded as a text line in calls, and input
 * states are whatever the test writes into states.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "crosspoint/CrosspointHardwareInterface.hpp"

// Chips that write every call as one line ("connect 3 12") and report the states the test sets.
class RecordingHardware : public CrosspointHardwareInterface {
public:
    // Starts with every input at 0; the input count is the size of states, so tests that replace
    // states must keep its length.
    RecordingHardware(uint32_t inputs, uint32_t outputs) : states(inputs, 0), outputs_(outputs) {}

    // Points into states; assigning a new vector can move its data, so callers fetch it again
    // after changing states.
    const uint8_t* getInputStates() override { return states.data(); }
    uint32_t getInputCount() override { return static_cast<uint32_t>(states.size()); }
    uint32_t getOutputCount() override { return outputs_; }
    void connect(uint32_t input, uint32_t output) override { add("connect", input, output); }
    void disconnect(uint32_t input, uint32_t output) override { add("disconnect", input, output); }
    void commit() override { calls.push_back("commit"); }
    // Recorded as "enable N" or "disable N" with the port exactly as received.
    void setInputEnabled(uint32_t input, bool on) override { add(on ? "enable" : "disable", input); }

    std::vector<std::string> calls;
    std::vector<uint8_t> states;

private:
    // Ports are written in decimal, separated by single spaces: add("connect", 3, 12) records
    // "connect 3 12".
    void add(const char* what, uint32_t a) { calls.push_back(std::string(what) + " " + std::to_string(a)); }
    void add(const char* what, uint32_t a, uint32_t b)
    {
        calls.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b));
    }

    uint32_t outputs_;
};

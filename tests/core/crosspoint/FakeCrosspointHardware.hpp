/*
 * Stands in for the crosspoint chips in tests. Every connect, disconnect, commit and input enable
 * call is written to the shared CallJournal as a text line such as "connect 3 5". The input signal
 * states are set by the test and read back through getInputStates. The constructor's input count
 * sizes the state vector and the output count is only stored.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "CallJournal.hpp"
#include "crosspoint/CrosspointHardwareInterface.hpp"

// Chips that record every call in the journal and report input states the test sets.
class FakeCrosspointHardware : public CrosspointHardwareInterface {
public:
    FakeCrosspointHardware(CallJournal& journal, uint32_t inputs, uint32_t outputs)
        : journal_(journal), states_(inputs, 0), outputs_(outputs)
    {
    }

    void setInputState(uint32_t input, bool signal)
    {
        std::lock_guard hold(mutex_);
        // Inputs are numbered from 1, so input 1 is index 0; at() throws std::out_of_range for
        // input 0 or for a number past the count.
        states_.at(input - 1) = signal ? 1 : 0;
    }

    const uint8_t* getInputStates() override
    {
        std::lock_guard hold(mutex_);
        // The caller gets a pointer into a copy taken under the lock, so a later setInputState
        // leaves the returned bytes unchanged until the next getInputStates.
        reported_ = states_;
        return reported_.data();
    }
    uint32_t getInputCount() override { return static_cast<uint32_t>(states_.size()); }
    uint32_t getOutputCount() override { return outputs_; }
    void connect(uint32_t input, uint32_t output) override
    {
        journal_.add("connect " + std::to_string(input) + " " + std::to_string(output));
    }
    void disconnect(uint32_t input, uint32_t output) override
    {
        journal_.add("disconnect " + std::to_string(input) + " " + std::to_string(output));
    }
    void commit() override { journal_.add("commit"); }
    void setInputEnabled(uint32_t input, bool on) override
    {
        journal_.add(std::string(on ? "enable " : "disable ") + std::to_string(input));
    }

private:
    CallJournal& journal_;
    std::mutex mutex_;
    std::vector<uint8_t> states_;
    std::vector<uint8_t> reported_;
    uint32_t outputs_;
};

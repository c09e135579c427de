#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "crosspoint/CrosspointHardwareInterface.hpp"

class SimControl;

// Stand-in for the video crosspoint chips until the daemon drives them through its own chip
// adapters: it records what the video layer connects and, after each commit, which input feeds
// each output. The control socket shows that routing and sets the signals the chips see:
//   xp routing                 OK O1:I1 O2:I3 O3:- ... ("-": the output is fed by nothing)
//   xp signal <input> 0|1      the signal the chips see on an input (getInputStates)
// The commands answer "ERR no video hardware" while no stand-in exists.
class SimVideoHardware : public CrosspointHardwareInterface {
public:
    SimVideoHardware(uint32_t inputs, uint32_t outputs);
    // The commands stop reaching this object.
    ~SimVideoHardware() override;
    SimVideoHardware(const SimVideoHardware&) = delete;
    SimVideoHardware& operator=(const SimVideoHardware&) = delete;

    // Registers the "xp" command; the answers follow whichever stand-in is alive.
    static void registerCommands(SimControl& control);
    // The factory of the daemon's video hardware while it runs in the simulation.
    static std::unique_ptr<CrosspointHardwareInterface> create(uint32_t inputs, uint32_t outputs);

    const uint8_t* getInputStates() override;
    uint32_t getInputCount() override;
    uint32_t getOutputCount() override;
    void connect(uint32_t input, uint32_t output) override;
    void disconnect(uint32_t input, uint32_t output) override;
    void commit() override;
    void setInputEnabled(uint32_t input, bool on) override;

    // "O1:I1 O2:- ...", the committed routing.
    std::string routingText() const;
    // False when the input is out of range.
    bool setSignal(uint32_t input, bool present);
    bool isInputEnabled(uint32_t input) const;

private:
    static std::string command(const std::vector<std::string>& arguments);

    mutable std::mutex mutex_;
    uint32_t inputs_;
    uint32_t outputs_;
    std::vector<uint32_t> pending_; // per output: the input recorded since the last commit
    std::vector<uint32_t> routing_; // per output: the input in effect, 0 for none
    std::vector<uint8_t> signals_;
    std::vector<uint8_t> statesRead_; // the copy getInputStates hands out
    std::vector<uint8_t> enabled_;
};

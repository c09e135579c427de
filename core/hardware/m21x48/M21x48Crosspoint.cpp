/*
 * Keeps the wanted input of each output in outputMap_, with a pending mark per output, and touches
 * the chips only on commit. Each logical port spans four lanes. The translator names the chip and
 * chip port of every lane, and that chip's driver sets the switch. latch then makes the chips take
 * the new routes. pollInputs reads each chip's LOS states once and folds each input's lanes into a
 * single 0/1 byte in inputStates_.
 */
#include "hardware/m21x48/M21x48Crosspoint.hpp"

#include <algorithm>
#include <chrono>
#include <map>

#include "Gpio/Gpio.hpp"
#include "Log/LogPool.hpp"
#include "hardware/m21x48/M21x48Driver.hpp"

namespace {

constexpr int ErrorLevel = 3;
constexpr const char* Source = "HW";

uint8_t capped(uint8_t count)
{
    // Keeps every count within the fixed 48-entry arrays; for example, 60 becomes 48.
    return std::min<uint8_t>(count, M21x48Crosspoint::MaxPorts);
}

// A millisecond sleep would stretch the pulse far beyond what the chips need; spin instead.
void spinMicroseconds(unsigned microseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
    while (std::chrono::steady_clock::now() < end) {
    }
}

} // namespace

M21x48Crosspoint::M21x48Crosspoint(std::vector<M21x48Driver*> drivers, Gpio* updateGpio, uint8_t inputCount,
                                   uint8_t outputCount, std::unique_ptr<PortNumberTranslator> translator,
                                   std::vector<std::vector<uint8_t>> idleInputPortsPerChip,
                                   std::vector<std::vector<uint8_t>> idleOutputPortsPerChip, Log* log)
    : inputCount_(capped(inputCount)), outputMap_(capped(outputCount), NotConnected),
      idleInputPorts_(std::move(idleInputPortsPerChip)), idleOutputPorts_(std::move(idleOutputPortsPerChip)),
      updateGpio_(updateGpio), drivers_(std::move(drivers)), translator_(std::move(translator)),
      outputCount_(capped(outputCount)), log_(log != nullptr ? log : getCoreLog())
{
}

M21x48Crosspoint::~M21x48Crosspoint() = default;

void M21x48Crosspoint::connect(uint32_t input, uint32_t output)
{
    // Numbers are 1-based here. Output 5 is stored at outputMap_[4], and input 3 is stored there
    // as index 2.
    if (input == 0 || output == 0 || input > inputCount_ || output > outputCount_) {
        return;
    }
    const auto index = static_cast<uint8_t>(input - 1);
    // Reconnecting the recorded input leaves the pending mark untouched, so commit writes nothing
    // for that output.
    if (outputMap_[output - 1] == index) {
        return;
    }
    outputMap_[output - 1] = index;
    changed_[output - 1] = true;
}

void M21x48Crosspoint::disconnect(uint32_t input, uint32_t output)
{
    if (output == 0 || input > inputCount_ || output > outputCount_) {
        return;
    }
    // Input 0 clears the output whatever it carries. Any other input clears it only when it is the
    // recorded one, so disconnecting an older input leaves a newer connection in place.
    if (input == 0 || outputMap_[output - 1] == input - 1) {
        outputMap_[output - 1] = NotConnected;
        changed_[output - 1] = true;
    }
}

uint8_t M21x48Crosspoint::connectedInput(uint32_t outputIndex) const
{
    return outputIndex < outputCount_ ? outputMap_[outputIndex] : NotConnected;
}

bool M21x48Crosspoint::isOutputChanged(uint32_t outputIndex) const
{
    return outputIndex < outputCount_ && changed_[outputIndex];
}

M21x48Driver* M21x48Crosspoint::driverOf(uint8_t chip) const
{
    return chip < drivers_.size() ? drivers_[chip] : nullptr;
}

void M21x48Crosspoint::writeOutput(uint32_t outputIndex)
{
    // An unconnected output still has its lanes written, as disconnects, so the chips drop the old
    // route.
    const CrosspointPortMapping out = translator_->translateOutput(static_cast<uint8_t>(outputIndex));
    const uint8_t input = outputMap_[outputIndex];
    const CrosspointPortMapping in =
        input == NotConnected ? CrosspointPortMapping::empty() : translator_->translateInput(input);
    for (unsigned lane = 0; lane < LaneCount; ++lane) {
        const CrosspointPortMapping::Connection target = out.connections[lane];
        M21x48Driver* driver = driverOf(target.chip);
        // A lane whose chip number has no driver is skipped. Only a chip number other than the
        // translator's unused marker is logged.
        if (driver == nullptr) {
            // Retrying cannot help: the frame wiring names a chip the frame does not have.
            if (target.chip != CrosspointPortMapping::unused.chip) {
                log_->log(ErrorLevel, Source, target.chip, "XP: No Xp chip #%u for output #%u (signal: %d)",
                          target.chip, outputIndex, lane);
            }
            continue;
        }
        // The input lane is taken on the chip of the output lane.
        const ErrorCode result =
            input == NotConnected ? driver->disconnectPort(0, target.chipPort)
                                  : driver->connectPorts(0, in.connections[lane].chipPort, target.chipPort);
        // A failure is logged for this lane and the loop goes on, so the output's other lanes are
        // still written.
        if (result.failed()) {
            log_->log(ErrorLevel, Source, target.chip,
                      "XP: Cannot connect input #%u to output #%u on Xp chip #%u (signal: %d)", input,
                      outputIndex, target.chip, lane);
        }
    }
}

void M21x48Crosspoint::commit()
{
    for (uint32_t output = 0; output < outputCount_; ++output) {
        if (changed_[output]) {
            writeOutput(output);
            // Cleared whether or not every lane was written: a failed lane is not retried.
            changed_[output] = false;
        }
    }
    // Latching also runs when no output changed, so every commit re-applies the intermediate
    // configuration.
    latch();
}

void M21x48Crosspoint::latch()
{
    // With an update line, one pulse latches all chips together. Without one, each driver is
    // strobed in turn, so the chips switch one after another.
    if (updateGpio_ != nullptr) {
        if (updateGpio_->setLow().failed()) {
            log_->log(ErrorLevel, Source, 0, "Cannot pull down updateGpio");
        }
        // The spin holds the line low for LatchLowMicroseconds without sleeping the thread.
        spinMicroseconds(LatchLowMicroseconds);
        // The rising edge makes every chip apply its intermediate configuration at once.
        if (updateGpio_->setHigh().failed()) {
            log_->log(ErrorLevel, Source, 1, "Cannot pull up updateGpio");
        }
        return;
    }
    for (size_t chip = 0; chip < drivers_.size(); ++chip) {
        if (drivers_[chip] != nullptr && drivers_[chip]->writeStrobe(0).failed()) {
            log_->log(ErrorLevel, Source, static_cast<uint32_t>(chip),
                      "Cannot change XP configuration on chip#%u", static_cast<unsigned>(chip));
        }
    }
}

void M21x48Crosspoint::pollInputs()
{
    // An unreadable chip reports LOS on every port, so its inputs show no signal.
    std::vector<std::map<uint8_t, bool>> los(drivers_.size());
    // One map per chip, indexed by chip number like drivers_. A chip without a driver leaves its
    // map empty.
    for (size_t chip = 0; chip < drivers_.size(); ++chip) {
        if (drivers_[chip] != nullptr) {
            (void)drivers_[chip]->readLosStates(los[chip]);
        }
    }
    for (uint8_t input = 0; input < inputCount_; ++input) {
        const CrosspointPortMapping lanes = translator_->translateInput(input);
        bool seen = false;
        bool lost = false;
        for (const CrosspointPortMapping::Connection& lane : lanes.connections) {
            if (driverOf(lane.chip) == nullptr) {
                continue;
            }
            // A port missing from the map counts as lost, just like one whose LOS flag is set.
            const auto bit = los[lane.chip].find(lane.chipPort);
            seen = true;
            lost = lost || bit == los[lane.chip].end() || bit->second;
        }
        // An input reads 1 only when at least one lane sits on an existing chip and none of those
        // lanes is lost. An input whose lanes all name absent chips reads 0.
        inputStates_[input] = seen && !lost ? 1 : 0;
    }
}

/*
 * Builds a frame's M21x48 chips from the frame descriptor: per chip two multiplexed SPI buses on
 * one channel, two devices, a register access, a driver told which chip ports stay idle, and a
 * debug node under the parent. The drivers then go, with the port translator and idle lists, into
 * one crosspoint that serves as the VIDEO layer's hardware. The timer polls nodes and inputs;
 * standby and the hottest-temperature query visit each driver in turn; debug calls go to one
 * driver.
 */
#include "crosspoint/adapters/EzrCrosspointM21x48.hpp"

#include <algorithm>
#include <string>

#include "Bus/MultiplexedSpiBus.hpp"
#include "Bus/SpiDevice.hpp"
#include "Gpio/Gpio.hpp"
#include "Log/LogPool.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "hardware/m21x48/M21x48Crosspoint.hpp"
#include "hardware/m21x48/M21x48Driver.hpp"
#include "hardware/m21x48/M21x48Node.hpp"
#include "hardware/m21x48/M21x48RegisterAccess.hpp"
#include "hardware/m21x48/PortNumberTranslator.hpp"

namespace {

constexpr int ErrorLevel = 3;
constexpr const char* Source = "HW";
// Ports on each chip, in either direction.
constexpr uint8_t ChipPorts = 48;

// The chip ports (ascending) of one chip that no present port of the direction uses.
std::vector<uint8_t> idlePortsOf(const FrameDescriptor& frame, const PortNumberTranslator& translator,
                                 uint8_t chip, bool isOutput)
{
    // One flag per chip port, set when a present port's lane lands on it.
    bool used[ChipPorts] = {};
    const uint32_t count = isOutput ? frame.outputCount() : frame.inputCount();
    for (uint32_t port = 0; port < count; ++port) {
        const auto index = static_cast<uint8_t>(port);
        // Media kind 0: the port is absent and its lanes count as idle.
        if (frame.portMediaKind(index, isOutput) == 0) {
            continue;
        }
        // A port can map to several lanes, possibly on several chips; only lanes on this chip
        // within its 48 ports are flagged.
        const CrosspointPortMapping lanes =
            isOutput ? translator.translateOutput(index) : translator.translateInput(index);
        for (const CrosspointPortMapping::Connection& lane : lanes.connections) {
            if (lane.chip == chip && lane.chipPort < ChipPorts) {
                used[lane.chipPort] = true;
            }
        }
    }
    std::vector<uint8_t> idle;
    // If present ports use chip ports 0-11, the list is 12 to 47.
    for (uint8_t pin = 0; pin < ChipPorts; ++pin) {
        if (!used[pin]) {
            idle.push_back(pin);
        }
    }
    return idle;
}

} // namespace

EzrCrosspointM21x48::EzrCrosspointM21x48(SpiBus* busA, SpiBus* busB, MultiplexerInterface* multiplexer,
                                         Gpio* updateStrobe, Qx3Node* parent, TimerService& timers, Log* log)
    : EzrCrosspoint(timers), busA_(busA), busB_(busB), multiplexer_(multiplexer), updateStrobe_(updateStrobe),
      parent_(parent), log_(log != nullptr ? log : getCoreLog())
{
}

EzrCrosspointM21x48::~EzrCrosspointM21x48()
{
    // No poll may run on the chips while they go.
    stopPolling();
    // The crosspoint holds raw driver pointers, so it goes first.
    crosspoint_.reset();
    for (auto& node : nodes_) {
        // Each node is detached before the vectors are cleared.
        if (parent_ != nullptr) {
            parent_->removeChild(node.get());
        }
    }
    // Cleared in dependency order: nodes, drivers, accesses, devices, then buses.
    nodes_.clear();
    drivers_.clear();
    accesses_.clear();
    devicesA_.clear();
    devicesB_.clear();
    busesA_.clear();
    busesB_.clear();
}

bool EzrCrosspointM21x48::configure()
{
    // Drivers exist only after a successful configure; a failed one leaves none, so a later call
    // can try again.
    if (!drivers_.empty()) {
        return false;
    }
    const FrameDescriptor* frame = currentFrameDescriptor();
    std::vector<uint8_t> channels;
    std::vector<std::string> names;
    // A missing frame or list, or no names, builds nothing.
    if (frame == nullptr || !frame->getCrosspointSpiMuxAddresses(channels) ||
        !frame->getCrosspointLineNames(names) || names.empty()) {
        log_->log(ErrorLevel, Source, 0, "EZRXP: the frame lists no M21x48 chips");
        return false;
    }
    // Extra names or channels are ignored: five names and four channels give four chips.
    const size_t chips = std::min(names.size(), channels.size());
    // Built before the loop because idlePortsOf needs it; moved into the crosspoint at the end.
    auto translator = std::make_unique<EzrPortNumberTranslator>(frame);

    // Low before any commit: a commit's rising edge is what latches the chips.
    if (updateStrobe_ != nullptr &&
        (updateStrobe_->setOutput(false).failed() || updateStrobe_->setLow().failed())) {
        log_->log(ErrorLevel, Source, 0, "Cannot pull down updateGpio");
    }

    std::vector<std::vector<uint8_t>> idleInputs;
    std::vector<std::vector<uint8_t>> idleOutputs;
    for (size_t chip = 0; chip < chips; ++chip) {
        // Both buses of a chip use the same multiplexer channel.
        busesA_.push_back(std::make_unique<MultiplexedSpiBus>(busA_, multiplexer_, channels[chip]));
        busesB_.push_back(std::make_unique<MultiplexedSpiBus>(busB_, multiplexer_, channels[chip]));
        devicesA_.push_back(std::make_unique<SpiDevice>(busesA_.back().get(), &settingsA_));
        devicesB_.push_back(std::make_unique<SpiDevice>(busesB_.back().get(), &settingsB_));
        accesses_.push_back(
            std::make_unique<M21x48SpiRegisterAccess>(devicesA_.back().get(), devicesB_.back().get()));

        const auto index = static_cast<uint8_t>(chip);
        // Kept per chip for the crosspoint as well as handed to the driver.
        idleInputs.push_back(idlePortsOf(*frame, *translator, index, false));
        idleOutputs.push_back(idlePortsOf(*frame, *translator, index, true));
        drivers_.push_back(std::make_unique<M21x48Driver>(accesses_.back().get(), ChipSettings,
                                                          idleInputs.back(), idleOutputs.back(), log_));
        nodes_.push_back(std::make_unique<M21x48Node>(drivers_.back().get(), names[chip].c_str()));
        if (parent_ != nullptr) {
            parent_->addChild(nodes_.back().get());
        }
        // Failures are logged by the driver; the other chips still come up.
        (void)drivers_.back()->configure();
    }

    // Non-owning pointers for the crosspoint; drivers_ keeps ownership.
    std::vector<M21x48Driver*> drivers;
    for (auto& driver : drivers_) {
        drivers.push_back(driver.get());
    }
    // Port counts are narrowed to 8 bits.
    crosspoint_ = std::make_unique<M21x48Crosspoint>(
        std::move(drivers), updateStrobe_, static_cast<uint8_t>(frame->inputCount()),
        static_cast<uint8_t>(frame->outputCount()), std::move(translator), std::move(idleInputs),
        std::move(idleOutputs), log_);
    // Polling starts only once the crosspoint exists.
    startPolling();
    return true;
}

CrosspointHardwareInterface* EzrCrosspointM21x48::getHardwareInterface()
{
    // No remap here: the crosspoint translates ports itself; null before configure.
    return crosspoint_.get();
}

int EzrCrosspointM21x48::getMaxTemperature()
{
    // The first chip's reading seeds the maximum, so readings of -5 and -3 give -3, not 0; no
    // chips give 0.
    int hottest = 0;
    for (size_t chip = 0; chip < drivers_.size(); ++chip) {
        hottest = chip == 0 ? drivers_[chip]->readTemperature()
                            : std::max(hottest, drivers_[chip]->readTemperature());
    }
    return hottest;
}

int EzrCrosspointM21x48::getTemperature(uint8_t chip)
{
    M21x48Driver* driver = driverOf(chip);
    return driver != nullptr ? driver->readTemperature() : 0;
}

void EzrCrosspointM21x48::enterStandby()
{
    stopPolling();
    // Every chip is tried even after one fails; failures are only logged.
    for (size_t chip = 0; chip < drivers_.size(); ++chip) {
        if (drivers_[chip]->enterStandby().failed()) {
            log_->log(ErrorLevel, Source, static_cast<uint32_t>(chip),
                      "EZRXP chip #%u: could not enter standby", static_cast<unsigned>(chip));
        }
    }
}

void EzrCrosspointM21x48::exitStandby()
{
    // Polling resumes before the chips leave standby, and every chip is tried.
    startPolling();
    for (size_t chip = 0; chip < drivers_.size(); ++chip) {
        if (drivers_[chip]->exitStandby().failed()) {
            log_->log(ErrorLevel, Source, static_cast<uint32_t>(chip),
                      "EZRXP chip #%u: could not exit standby", static_cast<unsigned>(chip));
        }
    }
}

void EzrCrosspointM21x48::onTimer()
{
    // Nothing polled before configure.
    if (!crosspoint_) {
        return;
    }
    for (auto& node : nodes_) {
        node->pollSwReset();
    }
    crosspoint_->pollInputs();
}

M21x48Driver* EzrCrosspointM21x48::driverOf(uint8_t chip) const
{
    // Chips past those built, or any before configure, give null.
    return chip < drivers_.size() ? drivers_[chip].get() : nullptr;
}

const char* EzrCrosspointM21x48::getChipName(uint8_t card, uint8_t chip)
{
    // A chip past the frame's count has the empty name, so a listing of the card goes on.
    M21x48Driver* driver = driverOf(chip);
    return driver != nullptr ? driver->getChipName(card, chip) : "";
}

uint8_t EzrCrosspointM21x48::readRegisters(uint8_t card, uint8_t chip, uint8_t page, uint8_t reg,
                                           uint8_t count, uint8_t* buffer)
{
    M21x48Driver* driver = driverOf(chip);
    // Unknown chips read 0 registers.
    return driver != nullptr ? driver->readRegisters(card, chip, page, reg, count, buffer) : 0;
}

bool EzrCrosspointM21x48::writeRegisters(uint8_t card, uint8_t chip, uint8_t page, uint8_t reg, uint8_t count,
                                         const uint8_t* data)
{
    M21x48Driver* driver = driverOf(chip);
    // Unknown chips report a failed write.
    return driver != nullptr && driver->writeRegisters(card, chip, page, reg, count, data);
}

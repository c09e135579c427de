/*
 * Builds the 8x8 frame's four ADN4612 chips as a stack per chip (a bus on its multiplexer channel,
 * register access, then driver) and shares the drivers with one setup, one debug node per chip and
 * one crosspoint wrapped in the frame remap. configure builds it all once; the timer then polls
 * nodes and inputs; standby stops the poll and darkens the first three chips; the debug calls go
 * straight to one driver. The destructor tears the stack down in reverse.
 */
#include "crosspoint/adapters/EzrCrosspointAdn4612.hpp"

#include <cstdio>

#include "Bus/MultiplexedSpiBus.hpp"
#include "Gpio/Gpio.hpp"
#include "Log/LogPool.hpp"
#include "crosspoint/adapters/Ezr8x8CrosspointHardwareRemap.hpp"
#include "hardware/adn4612/Adn4612ChipSetup.hpp"
#include "hardware/adn4612/Adn4612Crosspoint.hpp"
#include "hardware/adn4612/Adn4612Driver.hpp"
#include "hardware/adn4612/Adn4612Node.hpp"
#include "hardware/adn4612/Adn4612SpiRegisterAccess.hpp"

namespace {

constexpr int ErrorLevel = 3;
constexpr const char* Source = "HW";

} // namespace

// The raw driver arrays handed to the setup and the crosspoint must have exactly ChipCount
// entries.
static_assert(EzrCrosspointAdn4612::ChipCount == Adn4612Crosspoint::chipCount);
static_assert(EzrCrosspointAdn4612::ChipCount == Adn4612ChipSetup::chipCount);

EzrCrosspointAdn4612::EzrCrosspointAdn4612(SpiBus* bus, MultiplexerInterface* multiplexer, Gpio* updateStrobe,
                                           Qx3Node* parent, TimerService& timers, Log* log)
    : EzrCrosspoint(timers), bus_(bus), multiplexer_(multiplexer), updateStrobe_(updateStrobe),
      parent_(parent), log_(log != nullptr ? log : getCoreLog())
{
}

EzrCrosspointAdn4612::~EzrCrosspointAdn4612()
{
    // No poll may run on the chips while they go.
    stopPolling();
    // The remap wraps the crosspoint and the crosspoint uses the drivers, so both go before
    // anything they point at.
    remap_.reset();
    crosspoint_.reset();
    for (auto& node : nodes_) {
        // A node is detached from the parent before it is deleted.
        if (node && parent_ != nullptr) {
            parent_->removeChild(node.get());
        }
        node.reset();
    }
    setup_.reset();
    for (uint8_t chip = 0; chip < ChipCount; ++chip) {
        // Driver, then its access, then its bus: each uses the next.
        drivers_[chip].reset();
        accesses_[chip].reset();
        buses_[chip].reset();
    }
}

bool EzrCrosspointAdn4612::configure()
{
    // A built crosspoint marks a configure already done.
    if (crosspoint_) {
        return false;
    }
    // Low before any commit: the commit's pulse ends on the rising edge that latches the chips.
    if (updateStrobe_ != nullptr &&
        (updateStrobe_->setOutput(false).failed() || updateStrobe_->setLow().failed())) {
        // Logged only; configuration goes on.
        log_->log(ErrorLevel, Source, 0, "Cannot pull down updateGpio");
    }

    // Non-owning copies for the setup, nodes and crosspoint; drivers_ keeps ownership.
    Adn4612Driver* drivers[ChipCount] = {};
    for (uint8_t chip = 0; chip < ChipCount; ++chip) {
        // Chip c sits on multiplexer channel c.
        buses_[chip] = std::make_unique<MultiplexedSpiBus>(bus_, multiplexer_, chip);
        accesses_[chip] = std::make_unique<Adn4612SpiRegisterAccess>(buses_[chip].get());
        drivers_[chip] = std::make_unique<Adn4612Driver>(accesses_[chip].get(), log_);
        drivers[chip] = drivers_[chip].get();
    }
    setup_ = std::make_unique<Adn4612ChipSetup>(drivers);
    for (uint8_t chip = 0; chip < ChipCount; ++chip) {
        char name[8];
        // XP0 to XP3.
        std::snprintf(name, sizeof(name), "XP%u", static_cast<unsigned>(chip));
        nodes_[chip] = std::make_unique<Adn4612Node>(drivers[chip], name);
        if (parent_ != nullptr) {
            parent_->addChild(nodes_[chip].get());
        }
    }
    crosspoint_ = std::make_unique<Adn4612Crosspoint>(drivers, updateStrobe_, log_);
    remap_ = std::make_unique<Ezr8x8CrosspointHardwareRemap>(crosspoint_.get());

    // Override files or the start-up settings; the setup prints and logs what it found, and
    // driver failures are logged by the drivers without stopping the sequence.
    (void)setup_->configure();
    // Polling starts last, once every object onTimer touches exists.
    startPolling();
    return true;
}

CrosspointHardwareInterface* EzrCrosspointAdn4612::getHardwareInterface()
{
    return remap_.get();
}

void EzrCrosspointAdn4612::enterStandby()
{
    stopPolling();
    // Before configure there are no drivers to switch off.
    if (!crosspoint_) {
        return;
    }
    for (uint8_t chip = 0; chip < StandbyChips; ++chip) {
        for (uint8_t port = 0; port < Adn4612Driver::portCount; ++port) {
            // When a receiver cannot be disabled, that port's transmitter is not tried; the
            // failure is logged and the next port goes on.
            if (!drivers_[chip]->enableReceiver(port, false) ||
                !drivers_[chip]->enableTransmitter(port, false)) {
                log_->log(ErrorLevel, Source, chip,
                          "EZRXP: could not disable receiver/transmitter on port %u",
                          static_cast<unsigned>(port));
            }
        }
    }
}

void EzrCrosspointAdn4612::exitStandby()
{
    // Nothing to poll before configure.
    if (crosspoint_) {
        startPolling();
    }
}

void EzrCrosspointAdn4612::onTimer()
{
    if (!crosspoint_) {
        return;
    }
    // Reset requests first, then input states.
    for (auto& node : nodes_) {
        node->pollSwReset();
    }
    crosspoint_->pollInputs();
}

const char* EzrCrosspointAdn4612::getChipName(uint8_t card, uint8_t chip)
{
    Adn4612Driver* driver = driverOf(chip);
    // Chips beyond ChipCount, or any chip before configure, give null.
    return driver != nullptr ? driver->getChipName(card, chip) : nullptr;
}

uint8_t EzrCrosspointAdn4612::readRegisters(uint8_t card, uint8_t chip, uint8_t page, uint8_t reg,
                                            uint8_t count, uint8_t* buffer)
{
    Adn4612Driver* driver = driverOf(chip);
    return driver != nullptr ? driver->readRegisters(card, chip, page, reg, count, buffer) : 0;
}

bool EzrCrosspointAdn4612::writeRegisters(uint8_t card, uint8_t chip, uint8_t page, uint8_t reg,
                                          uint8_t count, const uint8_t* data)
{
    Adn4612Driver* driver = driverOf(chip);
    return driver != nullptr && driver->writeRegisters(card, chip, page, reg, count, data);
}

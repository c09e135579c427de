#pragma once

#include <memory>
#include <string>

#include "FakeSpiAdapter.hpp"
#include "SimGpioDriver.hpp"
#include "SimNvramMemory.hpp"
#include "SimSpiMultiplexer.hpp"
#include "SimSpiRouting.hpp"

class SimControl;

// The control unit's devices towards the chassis, wired together:
//   /dev/ezrgpio                    the GPIO driver's six lines (SimGpioDriver)
//   /dev/spimux                     the chip-select multiplexer (SimSpiMultiplexer)
//   /dev/spidev1.0, /dev/spidev1.1  the SPI controllers 0 and 1; each message goes to the model
//                                   attached at (controller, channel selected at that instant)
//   /dev/mem                        the NVRAM page, in files below <root>/sim (SimNvramMemory)
// Peripherals (crosspoint chips, board microcontrollers) attach to routing; line users
// (latches, board reset, buzzer) listen on gpio.
struct SimChassisDevices {
    static constexpr const char* spiPaths[2] = {"/dev/spidev1.0", "/dev/spidev1.1"};
    // The most entries a history command answers with (the newest).
    static constexpr size_t maxHistoryAnswer = 256;

    // simDirectory: host directory for the memory's backing files.
    explicit SimChassisDevices(const std::string& simDirectory);
    ~SimChassisDevices();
    SimChassisDevices(const SimChassisDevices&) = delete;
    SimChassisDevices& operator=(const SimChassisDevices&) = delete;

    // Routes the device paths above to these models; unregister() takes them back.
    void registerPaths();
    void unregisterPaths();
    // The gpio and mux commands (see SimControl.hpp).
    void registerCommands(SimControl& control);

    std::shared_ptr<SimGpioDriver> gpio = std::make_shared<SimGpioDriver>();
    std::shared_ptr<SimSpiMultiplexer> multiplexer = std::make_shared<SimSpiMultiplexer>();
    // Outlives the adapters' use of it: the adapters hold its targets.
    std::shared_ptr<SimSpiRouting> routing = std::make_shared<SimSpiRouting>(multiplexer);
    std::shared_ptr<FakeSpiAdapter> spi[2] = {std::make_shared<FakeSpiAdapter>(),
                                              std::make_shared<FakeSpiAdapter>()};
    std::shared_ptr<SimNvramMemory> memory;
};

// The daemon's one set, made under <root>/sim, registered with the device router and its
// commands with SimControl::instance(); empty when all is in place, else what failed.
// simChassisDevices() is null before.
std::string installSimChassisDevices();
SimChassisDevices* simChassisDevices();

/*
 * Test fixture that builds four ADN4612 drivers on the daemon's SPI, multiplexer and GPIO classes,
 * with simulated devices and chip models under a temporary root. It gives tests access to the
 * models, the drivers and the recorded SPI traffic. SetUp wires each chip index through its own
 * multiplexed bus, register access and driver. clearRecords empties the message log, the GPIO
 * history and every model's history.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Bus/LinuxSpiBus.hpp"
#include "Bus/MultiplexedSpiBus.hpp"
#include "DeviceRouter.hpp"
#include "Gpio/GpioBusPin.hpp"
#include "RecordingLog.hpp"
#include "SimAdn4612Chips.hpp"
#include "SimChassisDevices.hpp"
#include "System/SystemCalls.hpp"
#include "TempRoot.hpp"
#include "app/EzrGpio.hpp"
#include "app/SpiMultiplexerDevice.hpp"
#include "hardware/adn4612/Adn4612Crosspoint.hpp"
#include "hardware/adn4612/Adn4612Driver.hpp"
#include "hardware/adn4612/Adn4612SpiRegisterAccess.hpp"

// The 1U frame's four chips as the daemon reaches them: the drivers over the real SPI bus,
// multiplexer and GPIO classes, the chip models behind the simulated devices.
class ChipBench : public ::testing::Test {
protected:
    static constexpr unsigned chipCount = 4;

    void SetUp() override
    {
        root.makeParent("/sim/x");
        root.makeParent("/root/x");
        // The device paths are registered, and the chip models attached to the routing and GPIO
        // simulations, before the router is installed and /dev/spimux and /dev/spidev1.0 are
        // opened.
        devices = std::make_unique<SimChassisDevices>(root.hostPath("/sim"));
        devices->registerPaths();
        chips.attach(*devices->routing, *devices->gpio);
        DeviceRouter::instance().install();
        ASSERT_EQ(multiplexer.open("/dev/spimux"), 0);
        ASSERT_EQ(spi.open("/dev/spidev1.0"), 0);
        gpio = std::make_unique<EzrGpio>(&log);
        updateLine = std::make_unique<GpioBusPin>(gpio.get(), 5);
        for (unsigned chip = 0; chip < chipCount; ++chip) {
            // Every bus shares the one SPI bus and multiplexer and differs only by its chip index.
            buses.push_back(std::make_unique<MultiplexedSpiBus>(&spi, &multiplexer, chip));
            accesses.push_back(std::make_unique<Adn4612SpiRegisterAccess>(buses.back().get()));
            drivers.push_back(std::make_unique<Adn4612Driver>(accesses.back().get(), &log));
            // driverPointers holds the same drivers as a plain array for classes that take all
            // four at once, such as Adn4612ChipSetup and Adn4612Crosspoint.
            driverPointers[chip] = drivers.back().get();
        }
        // The GPIO driver's start-up levels (the update line rising) are not the test's.
        clearRecords();
    }
    void TearDown() override
    {
        // Clears the installed system calls before the simulated paths are unregistered.
        installSystemCalls(nullptr);
        devices->unregisterPaths();
    }

    Adn4612Model& model(unsigned chip) { return chips.chip(chip); }
    Adn4612Driver& driver(unsigned chip) { return *drivers[chip]; }
    // The bytes of every SPI message since the last clear, in order.
    std::vector<std::vector<uint8_t>> wire() const
    {
        std::vector<std::vector<uint8_t>> messages;
        for (const RoutedSpiMessage& message : devices->routing->messages()) {
            messages.push_back(message.tx);
        }
        return messages;
    }
    void clearRecords()
    {
        devices->routing->clearMessages();
        devices->gpio->clearHistory();
        for (unsigned chip = 0; chip < chipCount; ++chip) {
            model(chip).clearHistory();
        }
    }

    TempRoot root;
    RecordingLog log;
    std::unique_ptr<SimChassisDevices> devices;
    SimAdn4612Chips chips;
    SpiMultiplexerDevice multiplexer{&log};
    LinuxSpiBus spi;
    std::unique_ptr<EzrGpio> gpio;
    std::unique_ptr<GpioBusPin> updateLine;
    // Members are destroyed in reverse order, so the drivers go before their register accesses and
    // those go before their buses.
    std::vector<std::unique_ptr<MultiplexedSpiBus>> buses;
    std::vector<std::unique_ptr<Adn4612SpiRegisterAccess>> accesses;
    std::vector<std::unique_ptr<Adn4612Driver>> drivers;
    Adn4612Driver* driverPointers[chipCount] = {};
};

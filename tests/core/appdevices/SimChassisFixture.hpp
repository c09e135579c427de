/*
 * Gives each test a fresh temporary root with the simulated chassis devices under its /sim,
 * registers their paths and installs the device router in SetUp. TearDown clears the installed
 * system calls, then unregisters the paths.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "DeviceRouter.hpp"
#include "SimChassisDevices.hpp"
#include "System/SystemCalls.hpp"
#include "TempRoot.hpp"

// The simulated chassis devices routed for one test, below a throw-away root.
class SimChassisFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.makeParent("/sim/x");
        devices = std::make_unique<SimChassisDevices>(root.hostPath("/sim"));
        devices->registerPaths();
        DeviceRouter::instance().install();
    }
    void TearDown() override
    {
        installSystemCalls(nullptr);
        devices->unregisterPaths();
    }

    TempRoot root;
    std::unique_ptr<SimChassisDevices> devices;
};

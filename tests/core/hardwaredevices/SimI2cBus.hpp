#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <linux/i2c.h>
#include <memory>
#include <vector>

#include "Bus/LinuxI2cBus.hpp"
#include "DeviceRouter.hpp"
#include "FakeI2cAdapter.hpp"
#include "TempRoot.hpp"

// The real LinuxI2cBus on /dev/i2c-0 routed to a simulated adapter, for checking drivers
// byte for byte on the wire. Chips are attached at their 7-bit addresses.
class SimI2cBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeviceRouter::instance().registerDevice("/dev/i2c-0", adapter);
        DeviceRouter::instance().install();
        ASSERT_EQ(bus.open("/dev/i2c-0"), 0);
    }
    void TearDown() override
    {
        installSystemCalls(nullptr);
        DeviceRouter::instance().unregisterDevice("/dev/i2c-0");
    }

    // The bytes each transfer wrote, transfer by transfer (reads leave theirs out).
    std::vector<std::vector<uint8_t>> writtenPerTransfer() const
    {
        std::vector<std::vector<uint8_t>> result;
        for (const I2cWireTransfer& transfer : adapter->transfers()) {
            std::vector<uint8_t> bytes;
            for (const I2cWireMessage& message : transfer.messages) {
                if ((message.flags & I2C_M_RD) == 0) {
                    bytes.insert(bytes.end(), message.bytes.begin(), message.bytes.end());
                }
            }
            result.push_back(bytes);
        }
        return result;
    }

    TempRoot root;
    std::shared_ptr<FakeI2cAdapter> adapter =
        std::make_shared<FakeI2cAdapter>(I2C_FUNC_I2C | I2C_FUNC_NOSTART | I2C_FUNC_PROTOCOL_MANGLING);
    LinuxI2cBus bus;
};

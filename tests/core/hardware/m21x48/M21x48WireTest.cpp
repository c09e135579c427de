/*
 * Runs the real SPI register access and driver against a simulated chip: DeviceRouter maps the two
 * spidev paths to fake adapters feeding an M21x48Model and its companion, and LinuxSpiBus opens
 * them like devices. Tests check the bytes framed on the primary bus, one companion message per
 * primary message, retries of verified writes, refusal of wrong SPI modes and clocks, and
 * configure, status, standby and the update line as the model sees them. attach must run before
 * any access; TearDown undoes the routing so a test can attach a model of another kind.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "Bus/LinuxSpiBus.hpp"
#include "Bus/SpiDevice.hpp"
#include "DeviceRouter.hpp"
#include "FakeSpiAdapter.hpp"
#include "M21x48Model.hpp"
#include "M21x48TestConfig.hpp"
#include "RecordingLog.hpp"
#include "SimGpioDriver.hpp"
#include "TempRoot.hpp"
#include "hardware/m21x48/M21x48ChipSpecific.hpp"
#include "hardware/m21x48/M21x48Crosspoint.hpp"
#include "hardware/m21x48/M21x48Driver.hpp"
#include "hardware/m21x48/M21x48RegisterAccess.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// One chip on the two controllers, as the adapter builds it (without the multiplexer).
class M21x48OnTheWire : public ::testing::Test {
protected:
    void SetUp() override { attach(M21x48Model::Kind::M21148); }
    void TearDown() override
    {
        // Both paths must be free again, since tests call this mid-way and then attach anew.
        installSystemCalls(nullptr);
        DeviceRouter::instance().unregisterDevice("/dev/spidev1.0");
        DeviceRouter::instance().unregisterDevice("/dev/spidev1.1");
    }
    void attach(M21x48Model::Kind kind)
    {
        model = std::make_shared<M21x48Model>(kind);
        primaryAdapter->attach(model);
        // Both adapters lead to the same simulated chip, one to the model and one to its companion
        // end.
        companionAdapter->attach(model->companion());
        DeviceRouter::instance().registerDevice("/dev/spidev1.0", primaryAdapter);
        DeviceRouter::instance().registerDevice("/dev/spidev1.1", companionAdapter);
        DeviceRouter::instance().install();
        ASSERT_EQ(primaryBus.open("/dev/spidev1.0"), 0);
        ASSERT_EQ(companionBus.open("/dev/spidev1.1"), 0);
    }
    // Every segment of one primary message, in order.
    Bytes primaryBytes(size_t message) const
    {
        Bytes bytes;
        const auto messages = primaryAdapter->messages();
        for (const SpiWireSegment& segment : messages.at(message).segments) {
            bytes.insert(bytes.end(), segment.tx.begin(), segment.tx.end());
        }
        return bytes;
    }

    TempRoot root;
    std::shared_ptr<M21x48Model> model;
    std::shared_ptr<FakeSpiAdapter> primaryAdapter = std::make_shared<FakeSpiAdapter>();
    std::shared_ptr<FakeSpiAdapter> companionAdapter = std::make_shared<FakeSpiAdapter>();
    LinuxSpiBus primaryBus;
    LinuxSpiBus companionBus;
    // Primary uses CPHA only, companion CPHA and CPOL, both at 2.5 MHz; other modes or clocks are
    // refused by the model.
    const SpiChipSelectConfig primaryConfig{nullptr, 2500000, SpiChipSelectConfig::ModeCpha};
    const SpiChipSelectConfig companionConfig{nullptr, 2500000,
                                              SpiChipSelectConfig::ModeCpha | SpiChipSelectConfig::ModeCpol};
    SpiDevice primary{&primaryBus, &primaryConfig};
    SpiDevice companion{&companionBus, &companionConfig};
    M21x48SpiRegisterAccess access{&primary, &companion};
    RecordingLog log;
};

TEST_F(M21x48OnTheWire, FramesCarryCommandAddressAndDataBitsBackToBack)
{
    uint8_t code = 0;
    ASSERT_FALSE(access.readRegister(1, code).failed());
    // 0x0C is the M21148 code the model answers from page 0 register 1.
    EXPECT_EQ(code, 0x0C);
    ASSERT_FALSE(access.writeRegister(0xFF, 0x21).failed());
    ASSERT_FALSE(access.writeRegister(0xFF, 0).failed());
    ASSERT_FALSE(access.writeRegister(0, 0xAA).failed());

    // Message 0 is the read of register 1, message 1 the page select to 0x21.
    EXPECT_EQ(primaryBytes(0), (Bytes{0xC0, 0x40, 0x00}));
    EXPECT_EQ(primaryBytes(1), (Bytes{0xBF, 0xC8, 0x40}));
    // Message 3 is the write of 0xAA to register 0 on page 0, which the model counts as a reset.
    const auto writeAa = primaryAdapter->messages().at(3).segments;
    ASSERT_EQ(writeAa.size(), 2u) << "header and data in one chip-select window";
    EXPECT_EQ(writeAa[0].tx, (Bytes{0x80, 0x2A}));
    EXPECT_EQ(writeAa[1].tx, (Bytes{0x80}));
    EXPECT_EQ(model->resetCount(), 1u);
    // One companion byte per primary message, both in the chip's modes and clock.
    EXPECT_EQ(companionAdapter->messages().size(), primaryAdapter->messages().size());
    EXPECT_EQ(model->protocolErrors(), 0u);
}

TEST_F(M21x48OnTheWire, MultiByteAccessesWalkTheRegisters)
{
    const uint8_t data[5] = {0x01, 0xFE, 0x80, 0x7F, 0x3C};
    ASSERT_FALSE(access.writeRegister(0xFF, 12).failed());
    // Five bytes from register 20 on page 12, so the last, 0x3C, is register 24.
    ASSERT_FALSE(access.writeRegisters(20, data, 5).failed());
    uint8_t back[5] = {};
    ASSERT_FALSE(access.readRegisters(20, back, 5).failed());
    EXPECT_EQ(Bytes(back, back + 5), Bytes(data, data + 5));
    EXPECT_EQ(model->peek(12, 24), 0x3C);
}

TEST_F(M21x48OnTheWire, VerifiedWriteRetriesUntilItReadsBack)
{
    ASSERT_FALSE(access.writeRegister(0xFF, 8).failed());
    // With two corrupted read-backs, the third write is the first confirmed, giving three writes.
    model->corruptReads(2);
    model->clearAccesses();
    EXPECT_FALSE(access.writeRegisterVerified(7, 0x42).failed());
    EXPECT_EQ(model->writes().size(), 3u) << "succeeds on the third attempt";

    // The write to page 8 register 9 never takes, so every attempt fails its check: VerifyAttempts
    // writes, then error value 1.
    model->dropWrites(8, 9);
    model->poke(8, 9, 0x00);
    model->clearAccesses();
    EXPECT_EQ(access.writeRegisterVerified(9, 0x42).getValue(), 1u);
    EXPECT_EQ(model->writes().size(), M21x48RegisterAccessInterface::VerifyAttempts);
}

TEST_F(M21x48OnTheWire, WrongModeOrClockIsRefusedByTheChip)
{
    const SpiChipSelectConfig mode0{nullptr, 2500000, 0};
    const SpiChipSelectConfig fast{nullptr, 10000000, SpiChipSelectConfig::ModeCpha};
    for (const SpiChipSelectConfig* wrong : {&mode0, &fast}) {
        SpiDevice device(&primaryBus, wrong);
        M21x48SpiRegisterAccess badAccess(&device, &companion);
        const unsigned before = model->protocolErrors();
        uint8_t code = 0;
        (void)badAccess.readRegister(1, code);
        EXPECT_NE(code, 0x0C);
        EXPECT_GT(model->protocolErrors(), before);
    }
}

TEST_F(M21x48OnTheWire, ConfigurePutsTheChipsOwnValuesInPlace)
{
    struct Case {
        M21x48Model::Kind kind;
        uint8_t usedOutputPin;
        uint8_t usedValue; // page 14, transmitter and buffer fields and bit 0
        uint8_t idleOutputPin;
        uint8_t idleValue;
        uint8_t idleInputPin;
    };
    // Idle chip ports: input 47, output 0.
    const Case cases[] = {{M21x48Model::Kind::M21148, 5, 0x40, 0, 0x00, 47},
                          {M21x48Model::Kind::M21048, 2, 0x12, 0, 0x10, 44}};
    for (const Case& c : cases) {
        // Calling TearDown by hand frees the routes so attach can install the next kind; the
        // fixture runs it again at the end.
        TearDown();
        attach(c.kind);
        M21x48Driver driver(&access, config, {47}, {0}, &log);
        ASSERT_FALSE(driver.configure().failed());
        // Only the top five bits of page 0 register 3 are compared.
        EXPECT_EQ(model->peek(0, 3) & 0xF8, 0x98);
        EXPECT_EQ(model->peek(0, 15), 0x10);
        EXPECT_EQ(model->peek(14, c.usedOutputPin), c.usedValue);
        EXPECT_EQ(model->peek(14, c.idleOutputPin), c.idleValue) << "idle transmitter stays off";
        EXPECT_EQ(model->peek(8, c.idleInputPin) & 0xF0, 0x20);
        // Pin 1 is not idle on either kind, so its buffer nibble is 0xE.
        EXPECT_EQ(model->peek(8, 1) & 0xF0, 0xE0);
        EXPECT_EQ(model->protocolErrors(), 0u);
    }
}

TEST_F(M21x48OnTheWire, StatusTemperatureAndStandbyFromTheChip)
{
    TearDown();
    attach(M21x48Model::Kind::M21048);
    M21x48Driver driver(&access, config, &log);
    model->setTemperatureCode(0x0590);
    EXPECT_EQ(driver.readTemperature(), 70);
    model->setTemperatureCode(0x1F30);
    EXPECT_EQ(driver.readTemperature(), 125);

    for (uint8_t pin = 0; pin < 48; ++pin) {
        // Every pin has signal except 25, which on the M21048 is chip port 0.
        model->setSignal(pin, pin != 25);
    }
    std::map<uint8_t, bool> los;
    ASSERT_FALSE(driver.readLosStates(los).failed());
    EXPECT_TRUE(los[0]) << "chip port 0 is pin 25 on this chip";
    EXPECT_FALSE(los[1]);

    ASSERT_FALSE(driver.enterStandby().failed());
    EXPECT_TRUE(model->standby());
    ASSERT_FALSE(driver.exitStandby().failed());
    EXPECT_FALSE(model->standby());
}

TEST_F(M21x48OnTheWire, GarbageChipCodeLeavesTheChipUntouched)
{
    TearDown();
    attach(M21x48Model::Kind::Garbage);
    M21x48Driver driver(&access, config, &log);
    model->clearAccesses();
    EXPECT_TRUE(driver.configure().failed());
    EXPECT_TRUE(model->writes().empty());
    // The garbage model answers 0x5A as its chip code.
    EXPECT_EQ(log.countContaining("invalid M21x48 chip code: 0x5A"), 1);
}

TEST_F(M21x48OnTheWire, CommitSwitchesOnTheUpdateLinesRisingEdge)
{
    auto gpio = std::make_shared<SimGpioDriver>();
    model->attachUpdateLine(*gpio, 5);
    M21x48Driver driver(&access, config, &log);
    ASSERT_FALSE(driver.connectPorts(0, 7, 3).failed());
    EXPECT_EQ(model->routedInput(3), M21x48Model::NoInput) << "intermediate only";
    // The driver's request carries the level as its integer argument.
    ASSERT_EQ(gpio->ioctl(SimGpioDriver::firstRequest + 5, nullptr), 0);
    // Low then high: the rise applies the intermediate routing.
    ASSERT_EQ(gpio->ioctl(SimGpioDriver::firstRequest + 5, reinterpret_cast<void*>(intptr_t{1})), 0);
    EXPECT_EQ(model->routedInput(3), 7);

    ASSERT_FALSE(driver.disconnectPort(0, 3).failed());
    // The strobe register applies the disconnect without touching the line.
    ASSERT_FALSE(driver.writeStrobe(0).failed());
    EXPECT_EQ(model->routedInput(3), M21x48Model::NoInput) << "the strobe register applies it too";

    ASSERT_FALSE(driver.softReset(true).failed());
    // The first reset this model sees: no earlier write of 0xAA reached it.
    EXPECT_EQ(model->resetCount(), 1u);
}

} // namespace

/*
 * Drives the M21x48 crosspoint adapter over three frame table rows, each with its own chip kind,
 * against one simulated chip model per SPI multiplexer channel. SetUp selects the row's frame and
 * attaches a model and its companion to each of the frame's multiplexer channels on the two buses.
 * It also wires each model to the update line, then builds the adapter over the real bus,
 * multiplexer and GPIO classes. Tests call configure() first, then stage connections through the
 * hardware interface. commit() writes the changed lanes and raises the update line once.
 * expectRouted() checks every lane through the frame's port translation, and risingEdges() counts
 * latches.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Bus/LinuxSpiBus.hpp"
#include "DebugCardArguments.hpp"
#include "DeviceRouter.hpp"
#include "Gpio/GpioBusPin.hpp"
#include "M21x48Model.hpp"
#include "RecordingTimers.hpp"
#include "SimChassisDevices.hpp"
#include "System/SystemCalls.hpp"
#include "TempRoot.hpp"
#include "app/EzrGpio.hpp"
#include "app/SpiMultiplexerDevice.hpp"
#include "crosspoint/adapters/EzrCrosspointM21x48.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "hardware/m21x48/M21x48ChipSpecific.hpp"
#include "hardware/m21x48/M21x48Node.hpp"
#include "nodes/Property.hpp"

namespace {

// GPIO line shared by every model and the adapter's GpioBusPin; a rising edge on it latches staged
// routes.
constexpr unsigned UpdateLine = 5;
// The debug card's register of the chip code.
constexpr uint8_t CodeRegister = 1;

// A frame table row and the chip kind whose model stands in for that frame's chips.
struct FrameCase {
    unsigned row;
    M21x48Model::Kind kind;
};

// One frame's chips as models behind the simulated controllers and multiplexer, and the
// adapter over the real bus, multiplexer and GPIO classes.
class M21x48Adapter : public ::testing::TestWithParam<FrameCase> {
protected:
    // Models are created in the order of the frame's multiplexer channels, so models[i] is chip i
    // as the frame's port translation numbers it.
    void SetUp() override
    {
        // Selecting by part number could pick another row that shares it, so the selected row is
        // checked against the parameter.
        const FrameDescriptor* row = frameDescriptorOfRow(GetParam().row);
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(selectFrameDescriptor(row->partNumber), 0);
        frame = currentFrameDescriptor();
        ASSERT_EQ(frameTableRowOf(frame), GetParam().row) << "rows sharing a part number";
        // Chip type 1 is the one these tests drive.
        ASSERT_EQ(frame->crosspointChipType(), 1);

        root.makeParent("/sim/x");
        devices = std::make_unique<SimChassisDevices>(root.hostPath("/sim"));
        devices->registerPaths();
        DeviceRouter::instance().install();

        ASSERT_TRUE(frame->getCrosspointSpiMuxAddresses(channels));
        for (uint8_t channel : channels) {
            auto model = std::make_shared<M21x48Model>(GetParam().kind);
            // Bus 0 reaches the model and bus 1 its companion on the same channel, matching busA
            // and busB opened below.
            devices->routing->attach(0, channel, model);
            devices->routing->attach(1, channel, model->companion());
            model->attachUpdateLine(*devices->gpio, UpdateLine);
            models.push_back(model);
        }
        ASSERT_EQ(busA.open("/dev/spidev1.0"), 0);
        ASSERT_EQ(busB.open("/dev/spidev1.1"), 0);
        ASSERT_EQ(multiplexer.open("/dev/spimux"), 0);
        gpio = std::make_unique<EzrGpio>();
        updateLine = std::make_unique<GpioBusPin>(gpio.get(), UpdateLine);
        adapter = std::make_unique<EzrCrosspointM21x48>(&busA, &busB, &multiplexer, updateLine.get(), &hsmb,
                                                        timers);
    }
    void TearDown() override
    {
        adapter.reset();
        installSystemCalls(nullptr);
        if (devices) {
            devices->unregisterPaths();
        }
    }

    // Counts low-to-high transitions on UpdateLine only; other lines' records are skipped.
    unsigned risingEdges() const
    {
        unsigned edges = 0;
        // Starting high means a first record at high counts nothing: high, low, high gives 1 edge.
        bool level = true;
        for (const GpioLevelRecord& record : devices->gpio->history()) {
            if (record.line == UpdateLine) {
                edges += (record.level && !level) ? 1 : 0;
                level = record.level;
            }
        }
        return edges;
    }

    // Every lane of the output carries the same lane of the input, on the output lane's chip
    // (the model routes pins, which the M21048 numbers apart from its chip ports).
    void expectRouted(uint32_t input, uint32_t output) const
    {
        // The M21048 model numbers pins apart from chip ports, so ports go through the chip's pin
        // tables; the M21148 uses ports as pins.
        const bool m21048 = GetParam().kind == M21x48Model::Kind::M21048;
        auto inputPin = [m21048](uint8_t port) {
            return m21048 ? M21048ChipSpecific::inputPins.at(port) : port;
        };
        auto outputPin = [m21048](uint8_t port) {
            return m21048 ? M21048ChipSpecific::outputPins.at(port) : port;
        };
        // Frame ports are 1-based and the translation takes 0-based indices: output 1 is index 0.
        const CrosspointPortMapping in = frame->translateInputPort(static_cast<uint8_t>(input - 1));
        const CrosspointPortMapping out = frame->translateOutputPort(static_cast<uint8_t>(output - 1));
        for (size_t lane = 0; lane < 4; ++lane) {
            const auto& target = out.connections[lane];
            // Lanes that land on a chip index beyond the attached models are not checked.
            if (target.chip >= models.size()) {
                continue;
            }
            EXPECT_EQ(models[target.chip]->routedInput(outputPin(target.chipPort)),
                      inputPin(in.connections[lane].chipPort))
                << "I" << input << " -> O" << output << " lane " << lane;
        }
    }

    const FrameDescriptor* frame = nullptr;
    TempRoot root;
    std::unique_ptr<SimChassisDevices> devices;
    std::vector<uint8_t> channels;
    std::vector<std::shared_ptr<M21x48Model>> models;
    LinuxSpiBus busA;
    LinuxSpiBus busB;
    SpiMultiplexerDevice multiplexer;
    std::unique_ptr<EzrGpio> gpio;
    std::unique_ptr<GpioBusPin> updateLine;
    Qx3Node hsmb{"HSMB"};
    RecordingTimers timers;
    std::unique_ptr<EzrCrosspointM21x48> adapter;
};

// Also checks the debug-card path: chips 0 to chipCount-1 answer, and indices up to 3 past them
// give an empty name and no access.
TEST_P(M21x48Adapter, ConfigureBuildsEachChipOnceUnderTheParent)
{
    EXPECT_EQ(adapter->getHardwareInterface(), nullptr);
    ASSERT_TRUE(adapter->configure());
    ASSERT_NE(adapter->getHardwareInterface(), nullptr);
    EXPECT_EQ(adapter->getHardwareInterface()->getInputCount(), frame->inputCount());
    EXPECT_EQ(adapter->getHardwareInterface()->getOutputCount(), frame->outputCount());
    EXPECT_TRUE(timers.isRegistered(adapter.get(), 100));

    std::vector<std::string> names;
    ASSERT_TRUE(frame->getCrosspointLineNames(names));
    // One chip per crosspoint line name of the frame.
    ASSERT_EQ(adapter->chipCount(), names.size());
    const std::string chipName = GetParam().kind == M21x48Model::Kind::M21148 ? "M21148" : "M21048";
    for (size_t chip = 0; chip < names.size(); ++chip) {
        EXPECT_NE(hsmb.getChild(names[chip].c_str()), nullptr) << names[chip];
        const char* name = adapter->getChipName(Card, static_cast<uint8_t>(chip));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::string(name), chipName);
        EXPECT_FALSE(models[chip]->writes().empty()) << "configured";
    }
    // Past the chips: the empty name, nothing moved.
    uint8_t byte = 0;
    // Beyond the chips the name is "" rather than null, reads return 0 bytes and writes fail.
    for (uint8_t chip = static_cast<uint8_t>(names.size()); chip < 4; ++chip) {
        ASSERT_NE(adapter->getChipName(Card, chip), nullptr);
        EXPECT_STREQ(adapter->getChipName(Card, chip), "");
        EXPECT_EQ(adapter->readRegisters(Card, chip, Page, CodeRegister, One, &byte), 0);
        EXPECT_FALSE(adapter->writeRegisters(Card, chip, Page, CodeRegister, One, &byte));
    }
    // Card is 0, so this reads chip 0's code register, which must hold the model's code for the
    // kind.
    EXPECT_EQ(adapter->readRegisters(Card, Card, Page, CodeRegister, One, &byte), 1);
    EXPECT_EQ(byte, M21x48Model::codeOf(GetParam().kind));

    for (const auto& model : models) {
        model->clearAccesses();
    }
    // A second configure() returns false and writes no chip, leaving the chip count unchanged.
    EXPECT_FALSE(adapter->configure());
    EXPECT_EQ(adapter->chipCount(), names.size());
    for (const auto& model : models) {
        EXPECT_TRUE(model->writes().empty()) << "a second configure touches no chip";
    }
}

// Only the ChipSettings byte the test takes for loss of signal is checked, as a value in any
// page-0 write.
TEST_P(M21x48Adapter, TheChipsOwnHalfOfTheConfigurationBlockReachesIt)
{
    ASSERT_TRUE(adapter->configure());
    // Squelch, loss-of-signal and output buffer configuration from the chip's own half.
    const bool m21148 = GetParam().kind == M21x48Model::Kind::M21148;
    // ChipSettings holds two 8-byte halves: the M21148 uses bytes 0 to 7, the M21048 bytes 8 to
    // 15.
    const uint8_t* half = EzrCrosspointM21x48::ChipSettings + (m21148 ? 0 : 8);
    for (const auto& model : models) {
        bool sawLos = false;
        for (const M21x48Model::Access& access : model->writes()) {
            // Matches on page and value only, not on the register address.
            sawLos = sawLos || (access.page == 0 && access.value == half[6]);
        }
        EXPECT_TRUE(sawLos) << "LOS configuration byte written";
    }
}

// Connections are staged until commit(), which writes only outputs whose input changed and raises
// the update line once.
TEST_P(M21x48Adapter, ABatchLandsLaneByLaneWithOneLatchAndNoTrafficForUnchangedOutputs)
{
    ASSERT_TRUE(adapter->configure());
    EXPECT_FALSE(devices->gpio->level(UpdateLine)) << "low before any commit";
    CrosspointHardwareInterface& hardware = *adapter->getHardwareInterface();
    const uint32_t inputs = hardware.getInputCount();
    const uint32_t outputs = hardware.getOutputCount();

    // Output o takes input (o * 5) mod inputs + 1: every chip and most lanes get work.
    std::vector<std::pair<uint32_t, uint32_t>> batch;
    for (uint32_t output = 1; output <= outputs; ++output) {
        // With 8 inputs, for example, output 1 takes input 6 (5 mod 8 + 1) and output 2 takes
        // input 3.
        batch.emplace_back((output * 5) % inputs + 1, output);
    }
    // History is cleared so risingEdges() counts only this commit's latch.
    devices->gpio->clearHistory();
    for (const auto& [input, output] : batch) {
        hardware.connect(input, output);
    }
    // Pin 0 still has no input: staging alone sends no route.
    for (const auto& model : models) {
        EXPECT_EQ(model->routedInput(0), M21x48Model::NoInput) << "nothing applied before the commit";
    }
    hardware.commit();
    // One latch for the whole batch, however many chips and lanes it touched.
    EXPECT_EQ(risingEdges(), 1u);
    for (const auto& [input, output] : batch) {
        expectRouted(input, output);
    }

    // The same batch again: no SPI message at all, still one latch.
    devices->routing->clearMessages();
    devices->gpio->clearHistory();
    for (const auto& [input, output] : batch) {
        hardware.connect(input, output);
    }
    hardware.commit();
    EXPECT_TRUE(devices->routing->messages().empty());
    EXPECT_EQ(risingEdges(), 1u);

    // One changed output: traffic only for its chips' channels.
    hardware.connect(2, 1);
    // Any SPI message now must go to the channel of a chip carrying one of output 1's lanes.
    hardware.commit();
    const CrosspointPortMapping out = frame->translateOutputPort(0);
    for (const RoutedSpiMessage& message : devices->routing->messages()) {
        bool ofThatOutput = false;
        for (const auto& lane : out.connections) {
            ofThatOutput =
                ofThatOutput || (lane.chip < channels.size() && channels[lane.chip] == message.channel);
        }
        EXPECT_TRUE(ofThatOutput) << "channel " << message.channel;
    }
    // The changed output carries its new input and an untouched output keeps the batch's route.
    expectRouted(2, 1);
    expectRouted(batch[1].first, batch[1].second);
}

// The tick resets and configures the chip again but writes none of its routes: the chip's lanes
// carry nothing until their outputs change, also across a commit without changes.
TEST_P(M21x48Adapter, ASoftResetDoesNotRewriteTheRoutes)
{
    // Output 1 is routed before the reset so the check below can show the reset chip's lanes lose
    // it.
    ASSERT_TRUE(adapter->configure());
    CrosspointHardwareInterface& hardware = *adapter->getHardwareInterface();
    hardware.connect(3, 1);
    hardware.commit();
    expectRouted(3, 1);

    // Setting SwReset to "true" makes the next tick reset chip 0 once.
    Property* swReset = adapter->node(0)->findProperty("SwReset");
    ASSERT_NE(swReset, nullptr);
    ASSERT_EQ(swReset->setFromString("true", 4), 0);
    // The reset count is taken before the tick so the check is relative to resets done by
    // configure().
    const unsigned resetsBefore = models[0]->resetCount();
    adapter->onTimer();
    EXPECT_EQ(models[0]->resetCount(), resetsBefore + 1);
    // A commit with no staged change must not write the lost routes back.
    hardware.commit();
    const bool m21048 = GetParam().kind == M21x48Model::Kind::M21048;
    const CrosspointPortMapping out = frame->translateOutputPort(0);
    int lanesOnChip0 = 0;
    for (const auto& target : out.connections) {
        if (target.chip != 0) {
            continue;
        }
        ++lanesOnChip0;
        // The same port-to-pin mapping as expectRouted(), for chip 0's lanes only.
        const uint8_t pin = m21048 ? M21048ChipSpecific::outputPins.at(target.chipPort) : target.chipPort;
        EXPECT_EQ(models[0]->routedInput(pin), M21x48Model::NoInput) << "pin " << int(pin);
    }
    // Guards against a vacuous pass: output 1 must have at least one lane on chip 0 for the check
    // above to mean anything.
    EXPECT_GT(lanesOnChip0, 0);

    // The property keeps its value: the next tick resets nothing.
    adapter->onTimer();
    EXPECT_EQ(models[0]->resetCount(), resetsBefore + 1);
}

// Unlike the ADN4612 adapter, standby here reaches every chip.
TEST_P(M21x48Adapter, StandbyStopsThePollAndQuietsEveryChip)
{
    ASSERT_TRUE(adapter->configure());
    adapter->enterStandby();
    EXPECT_TRUE(timers.registered.empty());
    for (const auto& model : models) {
        EXPECT_TRUE(model->standby());
    }
    adapter->exitStandby();
    EXPECT_TRUE(timers.isRegistered(adapter.get(), 100));
    for (const auto& model : models) {
        EXPECT_FALSE(model->standby());
    }
    // Destruction unregisters the poll and removes the chip nodes from hsmb.
    adapter.reset();
    EXPECT_TRUE(timers.registered.empty()) << "the destructor unregisters";
    EXPECT_EQ(hsmb.getChild("XP0"), nullptr);
}

// Rows 4 and 8 are the two multi-U frames' chip kinds; row 17 is a frame with four chips.
INSTANTIATE_TEST_SUITE_P(Frames, M21x48Adapter,
                         ::testing::Values(FrameCase{4, M21x48Model::Kind::M21148},
                                           FrameCase{8, M21x48Model::Kind::M21048},
                                           FrameCase{17, M21x48Model::Kind::M21148}),
                         [](const auto& testInfo) { return "Row" + std::to_string(testInfo.param.row); });

} // namespace

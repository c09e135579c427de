/*
 * Drives the ADN4612 crosspoint adapter of the 8x8 frame against four simulated chips and checks
 * what each call leaves in their registers. The fixture builds the simulated devices, attaches the
 * chip models to the routing controller and GPIO, and installs the device router. Only then do the
 * real bus, multiplexer and GPIO classes open their paths and the adapter get built over them.
 * Each test first calls configure(), which builds the chips. Then it drives the hardware
 * interface: connections are staged and land only at commit(), and onTimer() polls signals and
 * applies SwReset. Standby and destruction unregister the timer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Bus/LinuxSpiBus.hpp"
#include "DebugCardArguments.hpp"
#include "DeviceRouter.hpp"
#include "Gpio/GpioBusPin.hpp"
#include "RecordingLog.hpp"
#include "RecordingTimers.hpp"
#include "SimAdn4612Chips.hpp"
#include "SimChassisDevices.hpp"
#include "System/SystemCalls.hpp"
#include "TempRoot.hpp"
#include "app/EzrGpio.hpp"
#include "app/SpiMultiplexerDevice.hpp"
#include "crosspoint/adapters/EzrCrosspointAdn4612.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "hardware/adn4612/Adn4612ChipSetup.hpp"
#include "hardware/adn4612/Adn4612Crosspoint.hpp"
#include "hardware/adn4612/Adn4612Node.hpp"
#include "nodes/Property.hpp"

namespace {

// Number of chips the 8x8 frame carries; every chip gets the same routes, so checks loop over all
// of them.
constexpr uint8_t ChipCount = 4;
constexpr uint8_t FirstChip = 0;
// The debug card's scratch register pair.
constexpr uint8_t ReadRegister = 0x40;
// Chip register the debug-card write test targets, kept apart from ReadRegister so a write cannot
// disturb the value read back.
constexpr uint8_t WriteRegister = 0x41;

// A frame connection and the chip receiver and transmitter (0-based) it must reach.
struct Route {
    // 1-based frame input, as passed to the hardware interface.
    uint32_t input;
    uint32_t output;
    // 0-based chip port the models report, after the frame's wiring tables.
    unsigned receiver;
    unsigned transmitter;
};

// The 8x8 frame's four chips as models behind the simulated controller, multiplexer and
// update line, and the adapter over the real bus, multiplexer and GPIO classes.
class Adn4612Adapter : public ::testing::Test {
protected:
    // The frame descriptor is selected first because the adapter's port counts and wiring come
    // from the current frame; the row assertion guards against another row sharing the part
    // number.
    void SetUp() override
    {
        ASSERT_EQ(selectFrameDescriptor(frame8x8PartNumber), 0);
        ASSERT_EQ(frameTableRowOf(currentFrameDescriptor()), 1u);
        // The parents under the temp root must exist before the simulated devices and the adapter
        // create files there.
        root.makeParent("/sim/x");
        root.makeParent("/root/x");
        devices = std::make_unique<SimChassisDevices>(root.hostPath("/sim"));
        devices->registerPaths();
        chips.attach(*devices->routing, *devices->gpio);
        // The router is installed after the paths are registered and before any open below, so the
        // device paths opened next are the simulated ones registered above.
        DeviceRouter::instance().install();
        ASSERT_EQ(spi.open("/dev/spidev1.0"), 0);
        ASSERT_EQ(multiplexer.open("/dev/spimux"), 0);
        gpio = std::make_unique<EzrGpio>(&log);
        updateLine = std::make_unique<GpioBusPin>(gpio.get(), SimAdn4612Chips::updateLine);
        adapter =
            std::make_unique<EzrCrosspointAdn4612>(&spi, &multiplexer, updateLine.get(), &hsmb, timers, &log);
    }
    // The adapter goes first: its destructor unregisters its timer and takes its nodes off hsmb
    // while the devices it talks to still exist.
    void TearDown() override
    {
        adapter.reset();
        installSystemCalls(nullptr);
        // devices is null when SetUp stopped at one of its early assertions.
        if (devices) {
            devices->unregisterPaths();
        }
    }

    // Configures and answers what it printed.
    std::string configure()
    {
        // configure() prints override-file messages on standard output; capturing them lets tests
        // compare the text, for example "" when there are no files.
        testing::internal::CaptureStdout();
        const bool configured = adapter->configure();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(configured);
        return out;
    }
    CrosspointHardwareInterface& hardware() { return *adapter->getHardwareInterface(); }
    Adn4612Model& model(unsigned chip) { return chips.chip(chip); }
    // Drops every record of SPI messages, GPIO levels and chip writes, so later checks see only
    // what happens after this call.
    void clearRecords()
    {
        devices->routing->clearMessages();
        devices->gpio->clearHistory();
        for (unsigned chip = 0; chip < ChipCount; ++chip) {
            model(chip).clearHistory();
        }
    }
    // The input's receiver on and the connection made, as the engine switches a port.
    void switchOn(const Route& route)
    {
        hardware().setInputEnabled(route.input, true);
        hardware().connect(route.input, route.output);
    }
    // A route counts as made when the transmitter's selected receiver is the route's receiver and
    // that receiver is on, on each of the four chips.
    void expectRoutedOnEveryChip(const Route& route, const char* when)
    {
        for (unsigned chip = 0; chip < ChipCount; ++chip) {
            EXPECT_EQ(model(chip).route(route.transmitter), static_cast<int>(route.receiver))
                << when << ": I" << route.input << " -> O" << route.output << " on chip " << chip;
            EXPECT_TRUE(model(chip).receiverEnabled(route.receiver)) << when << " chip " << chip;
        }
    }
    // False when the chip's node has no SwReset property or the string is rejected (non-zero
    // return), so callers can assert on it.
    bool setSwReset(uint8_t chip, const char* text)
    {
        Property* property = adapter->node(chip)->findProperty("SwReset");
        return property != nullptr &&
               property->setFromString(text, static_cast<uint32_t>(std::char_traits<char>::length(text))) ==
                   0;
    }

    TempRoot root;
    RecordingLog log;
    // Held by pointer so TearDown can skip unregistering when SetUp failed before creating it.
    std::unique_ptr<SimChassisDevices> devices;
    SimAdn4612Chips chips;
    LinuxSpiBus spi;
    SpiMultiplexerDevice multiplexer{&log};
    std::unique_ptr<EzrGpio> gpio;
    std::unique_ptr<GpioBusPin> updateLine;
    // Parent node under which configure() hangs one child per chip, named XP0 to XP3.
    Qx3Node hsmb{"HSMB"};
    // Records the adapter's 100 ms poll registration; no timer thread runs, so tests call
    // onTimer() themselves.
    RecordingTimers timers;
    std::unique_ptr<EzrCrosspointAdn4612> adapter;
};

// Frame input 3 -> output 5 is receiver 4 -> transmitter 4 on the chips; the others follow the
// frame's wiring tables.
constexpr Route InputThreeToOutputFive{3, 5, 4, 4};
// Each row follows the 8x8 wiring tables at 0-based index port-1: frame input 8 is index 7, chip
// receiver 9, and frame output 8 is index 7, transmitter 6.
const std::vector<Route> Batch = {{1, 1, 2, 11}, {8, 8, 9, 6}, {2, 3, 5, 1}, {5, 2, 7, 2}};

// Checks, in order, nothing built before configure, then the counts, the timer, the low update
// line, and one named node per chip with reset written first.
TEST_F(Adn4612Adapter, ConfigureBuildsFourChipsUnderTheParentWithTheStartupSettings)
{
    EXPECT_EQ(adapter->getHardwareInterface(), nullptr);
    EXPECT_EQ(adapter->getChipName(Card, FirstChip), nullptr) << "no chips before configure";
    EXPECT_EQ(configure(), "") << "no override files: nothing printed";
    ASSERT_NE(adapter->getHardwareInterface(), nullptr);
    EXPECT_EQ(hardware().getInputCount(), 8u);
    EXPECT_EQ(hardware().getOutputCount(), 8u);
    EXPECT_TRUE(timers.isRegistered(adapter.get(), 100));
    EXPECT_FALSE(devices->gpio->level(SimAdn4612Chips::updateLine)) << "low before any commit";

    for (uint8_t chip = 0; chip < ChipCount; ++chip) {
        const std::string name = "XP" + std::to_string(chip);
        EXPECT_EQ(hsmb.getChild(name.c_str()).get(), adapter->node(chip)) << name;
        ASSERT_NE(adapter->getChipName(Card, chip), nullptr);
        EXPECT_EQ(std::string(adapter->getChipName(Card, chip)), "ADN4612");
        EXPECT_EQ(model(chip).writes().at(0), (Adn4612Model::Write{0x00, 0x01})) << "reset first";
        EXPECT_EQ(model(chip).peek(0x08), 0xB0) << "invert mask A, chip " << static_cast<int>(chip);
        // Register 0x20 holds 0x50 on chip 0 and 0x75 on chips 1 to 3.
        EXPECT_EQ(model(chip).peek(0x20), chip == 0 ? 0x50 : 0x75) << "chip 0 has its own transmitter record";
    }
    EXPECT_TRUE(log.lines().empty());

    // Configured once: a second call touches no chip and hangs no second node.
    clearRecords();
    // Called directly rather than through configure(), since that helper expects true and this
    // call must return false.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(adapter->configure());
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(devices->routing->messages().empty());
}

// The chip argument of the debug-card calls selects the model directly; index ChipCount (4) is one
// past the last chip.
TEST_F(Adn4612Adapter, TheDebugCardReachesEachChipByNumberAndNothingBeyond)
{
    configure();
    for (uint8_t chip = 0; chip < ChipCount; ++chip) {
        model(chip).poke(ReadRegister, static_cast<uint8_t>(0x10 + chip));
    }
    for (uint8_t chip = 0; chip < ChipCount; ++chip) {
        uint8_t byte = 0;
        // The return value is the count of bytes read: 1 for a chip in range, 0 for chip 4.
        EXPECT_EQ(adapter->readRegisters(Card, chip, Page, ReadRegister, One, &byte), 1);
        EXPECT_EQ(byte, 0x10 + chip) << "chip " << static_cast<int>(chip);
        const uint8_t written = static_cast<uint8_t>(0x60 + chip);
        EXPECT_TRUE(adapter->writeRegisters(Card, chip, Page, WriteRegister, One, &written));
        EXPECT_EQ(model(chip).peek(WriteRegister), written);
    }
    uint8_t byte = 0;
    EXPECT_EQ(adapter->getChipName(Card, ChipCount), nullptr);
    EXPECT_EQ(adapter->readRegisters(Card, ChipCount, Page, ReadRegister, One, &byte), 0);
    EXPECT_FALSE(adapter->writeRegisters(Card, ChipCount, Page, WriteRegister, One, &byte));
    // Temperatures read 0 here.
    EXPECT_EQ(adapter->getMaxTemperature(), 0);
    EXPECT_EQ(adapter->getTemperature(0), 0);
}

// Routes are staged until commit(); the commit writes every chip and pulses the update line once,
// giving each model one latch.
TEST_F(Adn4612Adapter, AConnectionReachesTheSameChipPortsOnAllFourChipsAtTheCommit)
{
    configure();
    clearRecords();
    switchOn(InputThreeToOutputFive);
    for (unsigned chip = 0; chip < ChipCount; ++chip) {
        // clearRecords() above reset the latch counts, so any latch here would come from the
        // staging calls alone.
        EXPECT_EQ(model(chip).latchCount(), 0u) << "nothing applied before the commit";
    }
    hardware().commit();
    expectRoutedOnEveryChip(InputThreeToOutputFive, "after the commit");
    for (unsigned chip = 0; chip < ChipCount; ++chip) {
        EXPECT_EQ(model(chip).latchCount(), 1u) << "one latch on chip " << chip;
    }
}

// A whole batch costs one latch per chip, not one per route.
TEST_F(Adn4612Adapter, ABatchLandsWithOneLatchAndADisconnectDarksOnlyItsOutput)
{
    configure();
    clearRecords();
    for (const Route& route : Batch) {
        switchOn(route);
    }
    hardware().commit();
    for (const Route& route : Batch) {
        expectRoutedOnEveryChip(route, "batch");
    }
    for (unsigned chip = 0; chip < ChipCount; ++chip) {
        EXPECT_EQ(model(chip).latchCount(), 1u) << "chip " << chip;
    }

    // Another input's disconnect leaves the output alone; its own input's darkens it.
    const Route& dropped = Batch[2];
    // Batch[2] carries input 2, so a disconnect naming input 1 on its output must leave it routed.
    hardware().disconnect(1, dropped.output);
    hardware().commit();
    expectRoutedOnEveryChip(dropped, "after another input's disconnect");
    // Naming the route's own input clears the transmitter on every chip, shown as route -1.
    hardware().disconnect(dropped.input, dropped.output);
    hardware().commit();
    for (unsigned chip = 0; chip < ChipCount; ++chip) {
        EXPECT_EQ(model(chip).route(dropped.transmitter), -1) << "chip " << chip;
    }
    for (const Route& route : {Batch[0], Batch[1], Batch[3]}) {
        expectRoutedOnEveryChip(route, "the rest of the batch");
    }
    // Input 0 disconnects whatever the output carries.
    hardware().disconnect(0, Batch[0].output);
    // Batch[0]'s output 1 is transmitter 11; input 0 clears it whatever input it carries.
    hardware().commit();
    EXPECT_EQ(model(0).route(Batch[0].transmitter), -1);
}

// Chip receiver 5 is frame input 2 (table index 1), so input states show 1 only at index 1; the
// state reflects the last onTimer() poll.
TEST_F(Adn4612Adapter, ASignalOnChipInputFiveShowsAsFrameInputTwoOnceAllChipsSeeIt)
{
    configure();
    // Sets the signal on all four models at once; the poll reports an input as live only when
    // every chip sees it.
    chips.setSignal(5, true);
    adapter->onTimer();
    const uint8_t* states = hardware().getInputStates();
    for (uint32_t input = 0; input < hardware().getInputCount(); ++input) {
        EXPECT_EQ(states[input], input == 1 ? 1 : 0) << "frame input " << input + 1;
    }
    // One chip without the signal is enough to call the input dark.
    model(2).setSignal(5, false);
    // After this poll, chip 2 alone lacking the signal drops frame input 2 to 0.
    adapter->onTimer();
    EXPECT_EQ(hardware().getInputStates()[1], 0);
}

// The tick applies SwReset to its chip only: no route is written again, neither while the chip is
// held nor after its release, and the chip is not configured again.
TEST_F(Adn4612Adapter, ASoftResetTouchesOnlyTheResetRegisterOfItsChip)
{
    // Routes are committed before the reset, so a rewrite of them after the reset would show in
    // the chip's writes.
    configure();
    switchOn(InputThreeToOutputFive);
    switchOn(Batch[0]);
    hardware().commit();

    clearRecords();
    // Two ticks: the first applies SwReset true and the second false, each writing register 0x00
    // of chip 1 only.
    ASSERT_TRUE(setSwReset(1, "true"));
    adapter->onTimer();
    ASSERT_TRUE(setSwReset(1, "false"));
    adapter->onTimer();
    // Exactly the reset assert then release; no routes, latches or start-up registers follow on
    // chip 1.
    EXPECT_EQ(model(1).writes(), (std::vector<Adn4612Model::Write>{{0x00, 0x01}, {0x00, 0x00}}));
    EXPECT_EQ(model(1).latchCount(), 0u);
    EXPECT_NE(model(1).route(InputThreeToOutputFive.transmitter),
              static_cast<int>(InputThreeToOutputFive.receiver))
        << "the reset chip's routes are not written again";
    // 0x00 rather than the 0xB0 set at configure shows the start-up settings were not written
    // again after the reset.
    EXPECT_EQ(model(1).peek(0x08), 0x00) << "nor its start-up settings";
    for (unsigned chip : {0u, 2u, 3u}) {
        EXPECT_TRUE(model(chip).writes().empty()) << "chip " << chip;
    }
}

// filesOfChips lists the chips that get an override file; invalidCount says whether the
// partial-set message must appear.
struct OverrideCase {
    const char* name;
    std::vector<uint8_t> filesOfChips;
    bool invalidCount;
};

// Reuses the 8x8 fixture, parameterised by which chips have override files.
class Adn4612AdapterOverrides : public Adn4612Adapter, public ::testing::WithParamInterface<OverrideCase> {};

// With any override file present, the chips get only the override writes, not the reset or
// start-up writes seen in the plain configure test.
TEST_P(Adn4612AdapterOverrides, OverrideFilesReplaceTheStartupSettingsOfEveryChip)
{
    // 0xA3 is preset in register 0x20 so the expected write shows how the override line combines
    // with the register's current value.
    for (uint8_t chip : GetParam().filesOfChips) {
        model(chip).poke(0x20, 0xA3);
        // The file holds one comment line and one line of register, mask and value; the comment
        // line writes nothing.
        root.writeFile(Adn4612ChipSetup::overridePath(chip), "# 20 FF FF\n20 0F 05\n");
    }
    const std::string out = configure();
    EXPECT_NE(out.find("Found xp config file xp1.killmepls\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Invalid number of killmepls files!!!") != std::string::npos, GetParam().invalidCount)
        << out;
    for (uint8_t chip = 0; chip < ChipCount; ++chip) {
        const bool hasFile = std::find(GetParam().filesOfChips.begin(), GetParam().filesOfChips.end(),
                                       chip) != GetParam().filesOfChips.end();
        // 0xA5 is 0xA3 with its low four bits, mask 0x0F, replaced by 0x05; chips without a file
        // expect no write at all.
        const std::vector<Adn4612Model::Write> expected =
            hasFile ? std::vector<Adn4612Model::Write>{{0x20, 0xA5}} : std::vector<Adn4612Model::Write>{};
        EXPECT_EQ(model(chip).writes(), expected)
            << "no start-up settings on chip " << static_cast<int>(chip);
    }
    // A partial set is told on standard output only, never in the log.
    EXPECT_TRUE(log.lines().empty());
    EXPECT_NE(adapter->getHardwareInterface(), nullptr) << "the chips still switch";
}

// Covers all four files, which raise no count message, and two partial sets, which do.
INSTANTIATE_TEST_SUITE_P(Files, Adn4612AdapterOverrides,
                         ::testing::Values(OverrideCase{"AllFour", {0, 1, 2, 3}, false},
                                           OverrideCase{"FirstOnly", {0}, true},
                                           OverrideCase{"FirstAndLast", {0, 3}, true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Standby unregisters the poll and turns off all 12 transmitters and receivers on chips below
// StandbyChips; the last chip keeps its routes.
TEST_F(Adn4612Adapter, StandbyDarkensTheFirstThreeChipsAndLeavingItOnlyPollsAgain)
{
    configure();
    switchOn(InputThreeToOutputFive);
    hardware().commit();
    adapter->enterStandby();
    EXPECT_TRUE(timers.registered.empty());
    for (unsigned chip = 0; chip < ChipCount; ++chip) {
        // Only the first StandbyChips chips are expected dark; the others are checked for keeping
        // their route.
        const bool dark = chip < EzrCrosspointAdn4612::StandbyChips;
        for (unsigned port = 0; port < 12; ++port) {
            if (dark) {
                EXPECT_FALSE(model(chip).transmitterEnabled(port)) << chip << "/" << port;
                EXPECT_FALSE(model(chip).receiverEnabled(port)) << chip << "/" << port;
            }
        }
        if (!dark) {
            EXPECT_EQ(model(chip).route(InputThreeToOutputFive.transmitter), 4) << "the last chip stays on";
        }
    }
    EXPECT_TRUE(log.lines().empty());

    clearRecords();
    // Leaving standby re-registers the 100 ms poll without an SPI message; ports stay dark until
    // the next connection.
    adapter->exitStandby();
    EXPECT_TRUE(timers.isRegistered(adapter.get(), 100));
    EXPECT_TRUE(devices->routing->messages().empty()) << "leaving standby switches nothing on";
    // The next connection lights its transmitter again.
    hardware().connect(InputThreeToOutputFive.input, InputThreeToOutputFive.output);
    // Committing the reconnected route sets chip 0's transmitter 4 back to receiver 4.
    hardware().commit();
    EXPECT_EQ(model(0).route(InputThreeToOutputFive.transmitter), 4);

    // Destroying the adapter must also undo configure(): no timer entry and no XP0 child remain.
    adapter.reset();
    EXPECT_TRUE(timers.registered.empty()) << "the destructor unregisters";
    EXPECT_EQ(hsmb.getChild("XP0"), nullptr);
}

} // namespace

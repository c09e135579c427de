/*
 * Tests the simulated frame chips as the daemon's own drivers see them. For each frame row, the
 * I/O expanders and the fan controller must answer at the row's addresses, and the Pca9673,
 * Max7314 and Emc2300 drivers must read and initialise them over LinuxI2cBus through /dev/i2c-0,
 * which DeviceRouter routes. The fixture's startRow releases any earlier chassis, removes the
 * identity EEPROM image and starts a SimChassis on the row. It then registers the chassis' devices
 * with the router and its commands on a fresh SimControl, and opens the bus. TearDown undoes this.
 * Tests set the world through the slot, psu, pin, emc and i2c commands and check what the drivers
 * read, and the reverse.
 */
#include "SimFrameChips.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Bus/I2cDevice.hpp"
#include "Bus/LinuxI2cBus.hpp"
#include "DeviceRouter.hpp"
#include "Max7314Model.hpp"
#include "Pca9673Model.hpp"
#include "SimChassis.hpp"
#include "SimControl.hpp"
#include "TempRoot.hpp"
#include "hardware/Emc2300.hpp"
#include "hardware/Max7314.hpp"
#include "hardware/Pca9673.hpp"

namespace {

// A chassis of one frame row under a throw-away root, its /dev/i2c-0 routed and the daemon's
// I2C bus driver open on it: the chips are seen as the daemon's drivers see them.
class FrameChipsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The bus is closed first, before the system calls are uninstalled and the devices it was
        // opened on are unregistered.
        bus.close();
        installSystemCalls(nullptr);
        // chassis stays null in a test that never started a row, and then there is nothing to
        // unregister.
        if (chassis) {
            chassis->unregisterDevices(DeviceRouter::instance());
        }
    }

    void startRow(unsigned row)
    {
        // A second start releases the old bus and devices first, so the new chassis registers on a
        // router without them.
        if (chassis) {
            bus.close();
            chassis->unregisterDevices(DeviceRouter::instance());
        }
        // A chassis fresh from the factory: no identity image of an earlier row.
        root.makeParent("/sim/eeprom-i2c0-57.bin");
        ::unlink(root.hostPath("/sim/eeprom-i2c0-57.bin").c_str());
        // A chassis would take its frame from an identity image left by an earlier row; the
        // record-wins test below shows the image overriding the starting row.
        chassis = std::make_unique<SimChassis>(root.path());
        // start answers an empty string on success, otherwise the error text.
        ASSERT_EQ(chassis->start(row), "");
        chassis->registerDevices(DeviceRouter::instance());
        control = std::make_unique<SimControl>();
        chassis->registerCommands(*control);
        // The router is installed only after the new chassis' devices are registered on it.
        DeviceRouter::instance().install();
        ASSERT_EQ(bus.open("/dev/i2c-0"), 0);
    }

    std::string run(const std::string& line) { return control->execute(line); }

    // The input levels of every expander, read by the daemon's driver of the frame's kind at
    // the address the boot computes from the frame list.
    std::vector<uint16_t> readAllInputs()
    {
        std::vector<uint16_t> words;
        for (const SimFrameChips::Expander& expander : chassis->frameChips()->expanders()) {
            // Drivers take 8-bit addresses: 0x24 becomes 0x48, the address the pin test uses for
            // expander 0 of row 4.
            const uint32_t address8 = static_cast<uint32_t>(expander.address7) << 1;
            uint16_t levels = 0;
            // The model's type picks the driver, just as the frame kind does at boot.
            if (dynamic_cast<Pca9673Model*>(expander.chip.get()) != nullptr) {
                I2cDevice device(&bus, address8, &Pca9673::transferOptions);
                Pca9673 driver(&device);
                EXPECT_FALSE(driver.readInputs(levels).failed());
            } else {
                I2cDevice device(&bus, address8, &Max7314::transferOptions);
                Max7314 driver(&device);
                EXPECT_FALSE(driver.readInputs(levels).failed());
            }
            words.push_back(levels);
        }
        return words;
    }

    // The 7-bit addresses that acknowledge a one-byte read.
    std::set<uint16_t> answeringAddresses()
    {
        const I2cTransferOptions noRegister{0, 1000, 400000, 0};
        std::set<uint16_t> found;
        // Each address from 0x08 to 0x77, the range left after the reserved 7-bit addresses, is
        // probed with a one-byte read. A read that does not fail counts as an acknowledgement.
        for (uint16_t address7 = 0x08; address7 < 0x78; ++address7) {
            uint8_t byte = 0;
            if (!bus.readRegister(address7 << 1u, 0, &byte, 1, &noRegister).failed()) {
                found.insert(address7);
            }
        }
        return found;
    }

    TempRoot root;
    std::unique_ptr<SimChassis> chassis;
    std::unique_ptr<SimControl> control;
    LinuxI2cBus bus;
};

TEST_F(FrameChipsTest, EachFrameTypeHasItsChipsAtItsAddressesAndNothingElse)
{
    struct Case {
        unsigned row;
        bool pca;
        std::vector<uint16_t> expanders; // 7-bit, in the frame list's order
        uint16_t fanController;          // 7-bit
    };
    // Rows 4 and 8 lay out the same chips. Only row 17 uses the Pca9673 kind, with six expanders.
    const Case cases[] = {
        {1, false, {0x20}, 0x2C},                               // 8-bit 64
        {4, false, {0x24, 0x20, 0x64}, 0x2E},                   // 8-bit 72, 64, 200
        {8, false, {0x24, 0x20, 0x64}, 0x2E},                   // type 2 as type 1
        {17, true, {0x1C, 0x1F, 0x24, 0x25, 0x26, 0x27}, 0x2E}, // listed 7-bit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row));
        startRow(c.row);
        std::vector<uint16_t> addresses;
        for (const SimFrameChips::Expander& expander : chassis->frameChips()->expanders()) {
            addresses.push_back(expander.address7);
            EXPECT_EQ(dynamic_cast<Pca9673Model*>(expander.chip.get()) != nullptr, c.pca);
            EXPECT_EQ(dynamic_cast<Max7314Model*>(expander.chip.get()) != nullptr, !c.pca);
        }
        EXPECT_EQ(addresses, c.expanders);

        // The expanders, the fan controller and the identity EEPROM must answer, and no other
        // address may.
        std::set<uint16_t> expected(c.expanders.begin(), c.expanders.end());
        expected.insert(c.fanController);
        expected.insert(SimChassis::identityEepromAddress7);
        EXPECT_EQ(answeringAddresses(), expected);

        // The boot's probe of the fan controller lands on it.
        const uint32_t candidates[] = {0x58, 0x5A, 0x5C};
        // The candidates are 8-bit, so row 1's controller at 0x2C must be found as 0x58 and row
        // 4's at 0x2E as 0x5C.
        const uint32_t found = Emc2300::findAddress(&bus, candidates, 0x5C, nullptr);
        EXPECT_EQ(found, static_cast<uint32_t>(c.fanController) << 1);
        I2cDevice device(&bus, found, &Emc2300::transferOptions);
        Emc2300 fanController(&device);
        EXPECT_EQ(fanController.init(), ErrorCode::success);
        // The driver's init is seen on the model side as started().
        EXPECT_TRUE(chassis->frameChips()->fanController().started());

        // The expanders take the boot's initialisation.
        for (const uint16_t address7 : c.expanders) {
            I2cDevice expanderDevice(&bus, address7 << 1u,
                                     c.pca ? &Pca9673::transferOptions : &Max7314::transferOptions);
            if (c.pca) {
                EXPECT_EQ(Pca9673(&expanderDevice).init(), ErrorCode::success);
            } else {
                EXPECT_EQ(Max7314(&expanderDevice).init(), ErrorCode::success);
            }
        }
    }
}

TEST_F(FrameChipsTest, ARowOutsideTheTableLaysOutTheFallbackFrame)
{
    // Row 0 is not in the table, so the chassis falls back to row 1's chips, 0x20 and 0x2C, plus
    // the identity EEPROM at 0x57.
    startRow(0);
    EXPECT_EQ(chassis->frameChips()->frameRow(), 1u);
    EXPECT_EQ(answeringAddresses(), (std::set<uint16_t>{0x20, 0x2C, 0x57}));
}

TEST_F(FrameChipsTest, TheFrameTheIdentityRecordNamesWinsOverTheStartingRow)
{
    // Row 17's part number in an otherwise erased record.
    std::string image(Eeprom24xxModel::size, '\xFF');
    // The eight characters go at byte 244 of an image that is otherwise all 0xFF. Starting on row
    // 1 still yields row 17 and its six expanders.
    image.replace(244, 8, "60132617");
    root.writeFile("/sim/eeprom-i2c0-57.bin", image);
    auto kept = std::make_unique<SimChassis>(root.path());
    ASSERT_EQ(kept->start(1), "");
    EXPECT_EQ(kept->frameChips()->frameRow(), 17u);
    EXPECT_EQ(kept->frameChips()->expanders().size(), 6u);
}

// Card-present entry 4i + j of a frame list is pin 4 + j of expander i; the frame lists
// take their first entries, except the inputs of the multi-U frames, which take their last.
TEST_F(FrameChipsTest, SlotCommandsDriveTheBoardsCardPresentPin)
{
    struct Case {
        unsigned row;
        const char* direction;
        unsigned board;
        size_t expander;
        uint8_t pin;
    };
    const Case cases[] = {
        {1, "in", 0, 0, 4},    {1, "in", 1, 0, 5},   {1, "out", 0, 0, 6},  {1, "out", 1, 0, 7},
        {4, "in", 0, 0, 5},    {4, "in", 1, 1, 4},   {4, "in", 2, 0, 4},   {4, "in", 3, 1, 5},
        {4, "out", 0, 2, 7},   {4, "out", 1, 1, 6},  {4, "out", 2, 2, 6},  {4, "out", 3, 1, 7},
        {2, "in", 0, 0, 6},    {2, "in", 5, 1, 5},   {2, "out", 5, 2, 4},  {17, "in", 0, 2, 4},
        {17, "in", 1, 5, 4},   {17, "in", 11, 4, 5}, {17, "out", 0, 3, 6}, {17, "out", 4, 0, 4},
        {17, "out", 11, 1, 7}, {21, "in", 7, 5, 7},  {21, "out", 9, 1, 6},
    };
    // No case uses row 0, so the first case always starts a chassis. Consecutive cases of one row
    // share that chassis, so each case must end with its board fitted again, which setSlotFitted
    // below does.
    unsigned startedRow = 0;
    for (const Case& c : cases) {
        const std::string slot = std::string("slot ") + c.direction + " " + std::to_string(c.board);
        SCOPED_TRACE("row " + std::to_string(c.row) + ": " + slot);
        if (c.row != startedRow) {
            startRow(c.row);
            startedRow = c.row;
        }
        const std::vector<uint16_t> fitted = readAllInputs();
        ASSERT_EQ(fitted.size(), chassis->frameChips()->expanders().size());
        // A fitted board reads as a set bit, and an empty slot clears it.
        ASSERT_NE(fitted[c.expander] & (1u << c.pin), 0u) << "a fresh chassis has every board";
        EXPECT_EQ(run(slot), "OK fitted");

        ASSERT_EQ(run(slot + " empty"), "OK");
        std::vector<uint16_t> expected = fitted;
        // For example, row 1 slot in 0 is expander 0 pin 4, so only bit 0x10 of that word clears.
        expected[c.expander] = static_cast<uint16_t>(expected[c.expander] & ~(1u << c.pin));
        EXPECT_EQ(readAllInputs(), expected);
        EXPECT_EQ(run(slot), "OK empty");

        // Boards plugged by the chassis' own API move the same pin.
        ASSERT_TRUE(chassis->setSlotFitted(std::string(c.direction) == "out", c.board, true));
        EXPECT_EQ(readAllInputs(), fitted);
        EXPECT_EQ(run(slot), "OK fitted");
    }
    // Boards the frame lacks.
    EXPECT_EQ(run("slot in 8"), "ERR no in board 8 (boards 0-7)");
    EXPECT_EQ(run("slot out 10 empty"), "ERR no out board 10 (boards 0-9)");
    EXPECT_FALSE(chassis->setSlotFitted(false, 8, false));
}

TEST_F(FrameChipsTest, SupplyStateLinesReadRunningUntilASupplyFails)
{
    struct Case {
        unsigned row;
        size_t expander; // the third of three, the sixth of six
    };
    // Each supply has a pin on the last expander: a failed supply 1 sets bit 15 (0x8000), and a
    // failed supply 2 sets bit 14 (0x4000).
    for (const Case& c : {Case{5, 2}, Case{17, 5}}) {
        SCOPED_TRACE("row " + std::to_string(c.row));
        startRow(c.row);
        const uint16_t running = readAllInputs()[c.expander];
        EXPECT_EQ(running & 0xC000u, 0u) << "both supplies running";
        EXPECT_EQ(run("psu 1"), "OK ok");

        ASSERT_EQ(run("psu 1 fail"), "OK");
        EXPECT_EQ(readAllInputs()[c.expander], running | 0x8000u);
        ASSERT_EQ(run("psu 2 fail"), "OK");
        EXPECT_EQ(readAllInputs()[c.expander], running | 0xC000u);
        EXPECT_EQ(run("psu 2"), "OK fail");
        ASSERT_EQ(run("psu 1 ok"), "OK");
        EXPECT_EQ(readAllInputs()[c.expander], running | 0x4000u);
    }
    // Frames that do not report their supplies leave their pins pulled up.
    for (const unsigned row : {1u, 4u}) {
        startRow(row);
        EXPECT_EQ(run("psu 1 fail"), "ERR this frame reports no power supply state") << row;
        for (const uint16_t word : readAllInputs()) {
            EXPECT_EQ(word, 0xFFFF) << row;
        }
    }
}

TEST_F(FrameChipsTest, PinCommandsSetTheWorldAndShowWhatThePinCarries)
{
    startRow(4);
    // 0x48 is the 8-bit form of 0x24, row 4's first expander.
    I2cDevice device(&bus, 0x48, &Max7314::transferOptions); // expander 0
    Max7314 driver(&device);
    // The boot drives spare pin 11 high as an output.
    ASSERT_EQ(driver.writeOutput(11, true), ErrorCode::success);
    ASSERT_EQ(driver.setPinDirection(11, true), ErrorCode::success);
    struct Case {
        const char* request;
        const char* answer;
    };
    // An answer gives the world's level, then what the pin carries. For an input they follow each
    // other; output pin 11 still carries 1 after its world is set to 0. Hex numbers such as 0x2
    // and 0xf are accepted, and the last case puts pin 3's world back to 1.
    const Case cases[] = {
        {"pin 0 3", "OK 1 1"}, {"pin 0 3 0", "OK"},       {"pin 0 3", "OK 0 0"}, {"pin 0 11", "OK 1 1"},
        {"pin 0 11 0", "OK"},  {"pin 0 11", "OK 0 1"}, // an output ignores the world
        {"pin 2 15 0", "OK"},  {"pin 0x2 0xf", "OK 0 0"}, {"pin 0 3 1", "OK"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.request), c.answer) << c.request;
    }
    bool level = true;
    // The driver reads pin 3 high again from the world, and pin 11 high because it drives itself.
    ASSERT_EQ(driver.readInput(3, level), ErrorCode::success);
    EXPECT_TRUE(level);
    ASSERT_EQ(driver.readInput(11, level), ErrorCode::success);
    EXPECT_TRUE(level);

    // The control socket's register peek shows what the drivers read.
    EXPECT_EQ(run("slot in 2 empty"), "OK"); // expander 0, pin 4
    // Peek takes bus, hex address, register and byte count. Bytes come in register order: byte 0
    // is pins 0-7, so an empty pin 4 gives 0xEF, and byte 1 (pins 8-15) stays 0xFF.
    EXPECT_EQ(run("i2c peek 0 24 0 2"), "OK efff");
    startRow(17);
    EXPECT_EQ(run("slot out 4 empty"), "OK"); // expander 0, pin 4
    EXPECT_EQ(run("i2c peek 0 1c 0 2"), "OK efff");
    // The sixth expander's byte 1 is 0x3F, with bits 6 and 7 (pins 14 and 15) low while both
    // supplies run.
    EXPECT_EQ(run("i2c peek 0 27 0 2"), "OK ff3f"); // both supplies running
    EXPECT_EQ(run("i2c poke 0 1c 0 00ff"), "OK");   // the latch: pins 0-7 driven low
    EXPECT_EQ(run("i2c peek 0 1c 0 2"), "OK 00ff");
    // A peek starting at register 1 is refused for this chip.
    EXPECT_EQ(run("i2c peek 0 1c 1 2"), "ERR no such registers");
}

TEST_F(FrameChipsTest, FanControllerCommandsReachTheDaemonsDriver)
{
    startRow(4);
    // 0x5C is the 8-bit form of 0x2E, row 4's fan controller.
    I2cDevice device(&bus, 0x5C, &Emc2300::transferOptions);
    Emc2300 driver(&device);
    struct Case {
        const char* request;
        uint32_t sensor;
        int32_t degrees;
    };
    // "none" reads back as Emc2300::noReading, and a hex 0x7f as 127.
    const Case temperatures[] = {
        {"emc temp 0 45", 0, 45},
        {"emc temp 1 -25", 1, -25},
        {"emc temp 2 none", 2, Emc2300::noReading},
        {"emc temp 2 0x7f", 2, 127},
    };
    for (const Case& c : temperatures) {
        ASSERT_EQ(run(c.request), "OK") << c.request;
        int32_t degrees = 0;
        ASSERT_EQ(driver.readTemperature(c.sensor, degrees), ErrorCode::success) << c.request;
        EXPECT_EQ(degrees, c.degrees) << c.request;
    }
    // 96 counts, half the nominal 192 named in the rail error, read as 6.0 V on rail 2.
    ASSERT_EQ(run("emc rail 2 96"), "OK");
    float volts = 0;
    ASSERT_EQ(driver.readVoltage(2, volts), ErrorCode::success);
    EXPECT_FLOAT_EQ(volts, 6.0f);

    // "never" makes init fail with NeverReady. With "ready 99" the 100th poll shows readiness, so
    // init succeeds, while "ready 100" puts readiness past the polls init makes.
    ASSERT_EQ(run("emc ready never"), "OK");
    EXPECT_EQ(driver.init(), ErrorCode(Emc2300::NeverReady));
    ASSERT_EQ(run("emc ready 99"), "OK"); // the 100th poll shows it
    EXPECT_EQ(driver.init(), ErrorCode::success);
    ASSERT_EQ(run("emc ready 100"), "OK");
    EXPECT_EQ(driver.init(), ErrorCode(Emc2300::NeverReady));

    // A NACK on register 0x26 fails sensor 0's read and leaves sensor 1's, so only sensor 0 is
    // read through that register.
    ASSERT_EQ(run("emc nack 0x26 on"), "OK");
    int32_t degrees = 0;
    EXPECT_TRUE(driver.readTemperature(0, degrees).failed());
    EXPECT_EQ(driver.readTemperature(1, degrees), ErrorCode::success);
    ASSERT_EQ(run("emc nack 0x26 off"), "OK");
    EXPECT_EQ(driver.readTemperature(0, degrees), ErrorCode::success);
}

TEST_F(FrameChipsTest, GrammarErrors)
{
    // Row 4 has three expanders, in boards 0-3 and no supply reporting. Its errors name these
    // counts; "slot in one" echoes the word that is not a number.
    startRow(4);
    struct Case {
        const char* request;
        const char* answer;
    };
    const Case cases[] = {
        {"pin", "ERR usage: pin <expander> <pin 0-15> [0|1]"},
        {"pin 0", "ERR usage: pin <expander> <pin 0-15> [0|1]"},
        {"pin 0 16", "ERR usage: pin <expander> <pin 0-15> [0|1]"},
        {"pin 0 1 2", "ERR usage: pin <expander> <pin 0-15> [0|1]"},
        {"pin 0 1 high", "ERR usage: pin <expander> <pin 0-15> [0|1]"},
        {"pin 0 1 1 1", "ERR usage: pin <expander> <pin 0-15> [0|1]"},
        {"pin 3 1", "ERR no expander 3 (this frame has 3)"},
        {"pin -1 1", "ERR no expander -1 (this frame has 3)"},
        {"slot", "ERR usage: slot in|out <board> [fitted|empty]"},
        {"slot up 0", "ERR usage: slot in|out <board> [fitted|empty]"},
        {"slot in 0 gone", "ERR usage: slot in|out <board> [fitted|empty]"},
        {"slot in 0 fitted x", "ERR usage: slot in|out <board> [fitted|empty]"},
        {"slot in 4", "ERR no in board 4 (boards 0-3)"},
        {"slot in one", "ERR no in board one (boards 0-3)"},
        {"psu", "ERR usage: psu 1|2 [ok|fail]"},
        {"psu 3 ok", "ERR usage: psu 1|2 [ok|fail]"},
        {"psu 1 broken", "ERR this frame reports no power supply state"}, // row 4 has none
        {"emc", "ERR usage: emc rail <0-4> <counts> | emc temp <0-2> <degrees|none> | "
                "emc ready <reads>|never | emc nack <register> on|off"},
        {"emc rail 5 192", "ERR rail 0-4, counts 0-255 (192: the rail's nominal value)"},
        {"emc rail 0 256", "ERR rail 0-4, counts 0-255 (192: the rail's nominal value)"},
        {"emc temp 3 20", "ERR sensor 0-2"},
        {"emc temp 0 128", "ERR degrees -127 to 127, or none"},
        {"emc temp 0 -128", "ERR degrees -127 to 127, or none"},
        {"emc temp 0 -", "ERR degrees -127 to 127, or none"},
        {"emc ready soon", "ERR usage: emc rail <0-4> <counts> | emc temp <0-2> <degrees|none> | "
                           "emc ready <reads>|never | emc nack <register> on|off"},
        {"emc nack 0x100 on", "ERR usage: emc rail <0-4> <counts> | emc temp <0-2> <degrees|none> | "
                              "emc ready <reads>|never | emc nack <register> on|off"},
        {"emc nack 0x26 yes", "ERR usage: emc rail <0-4> <counts> | emc temp <0-2> <degrees|none> | "
                              "emc ready <reads>|never | emc nack <register> on|off"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.request), c.answer) << c.request;
    }
    // Row 5 does report its supplies, so "psu 1 broken" gets past the frame check and fails on the
    // state word.
    startRow(5);
    EXPECT_EQ(run("psu 1 broken"), "ERR usage: psu 1|2 [ok|fail]");
}

TEST_F(FrameChipsTest, HelpNamesTheChipCommandsAndThatTheChipsFollowTheStartingFrame)
{
    startRow(1);
    const std::string help = run("help");
    // Each chip command appears after a "; " separator in the help text.
    for (const char* command : {"; emc ", "; pin ", "; psu ", "; slot "}) {
        EXPECT_NE(help.find(command), std::string::npos) << command;
    }
    EXPECT_NE(help.find("stay those of the frame the chassis started as"), std::string::npos) << help;
}

} // namespace

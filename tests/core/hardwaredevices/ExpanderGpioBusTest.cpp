/*
 * Puts a MAX7314 and a PCA9673 on one simulated bus behind their GpioBus adapters. It checks that
 * pin numbers and pin modes outside what each supports fail before any I2C traffic. SetUp
 * initialises both drivers and then clears the adapter's records, so each test sees only its own
 * transfers. Through GpioBusPin an out-of-range pin returns 2 pushed on 2, while the drivers
 * called directly return a plain 2.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Gpio/GpioBusPin.hpp"
#include "Max7314Model.hpp"
#include "Pca9673Model.hpp"
#include "SimI2cBus.hpp"
#include "hardware/Max7314GpioBus.hpp"
#include "hardware/Pca9673GpioBus.hpp"

namespace {

// Both expanders on one bus, as GPIO buses.
class ExpanderGpioBusTest : public SimI2cBusTest {
protected:
    void SetUp() override
    {
        SimI2cBusTest::SetUp();
        // The models sit at 7-bit 0x20 and 0x24, and the devices below take the doubled forms 0x40
        // and 0x48.
        adapter->attach(0x20, std::make_shared<Max7314Model>());
        adapter->attach(0x24, std::make_shared<Pca9673Model>());
        // Both inits must succeed so that every test starts from initialised drivers; their
        // traffic is cleared just below.
        ASSERT_FALSE(pca.init().failed());
        ASSERT_FALSE(max.init().failed());
        adapter->clearRecords();
    }

    I2cDevice maxDevice{&bus, 0x40, &Max7314::transferOptions};
    Max7314 max{&maxDevice};
    I2cDevice pcaDevice{&bus, 0x48, &Pca9673::transferOptions};
    Pca9673 pca{&pcaDevice};
    Max7314GpioBus maxBus{&max};
    Pca9673GpioBus pcaBus{&pca};
    struct Named {
        const char* name;
        GpioBus* bus;
    };
    // Lets each test run the same checks against both buses, with the name in every failure
    // message.
    const Named buses[2] = {{"MAX7314", &maxBus}, {"PCA9673", &pcaBus}};
};

// Every pin operation of a Gpio on a bus pin.
struct LineOperation {
    const char* name;
    std::function<ErrorCode(Gpio&)> call;
};

// Direction, read and write operations; the optional mode is the bus's own answer (below).
TEST_F(ExpanderGpioBusTest, PinSixteenFailsEveryLineOperationWithoutTraffic)
{
    bool level = false;
    uint32_t direction = 0;
    const LineOperation operations[] = {
        {"setInput", [](Gpio& g) { return g.setInput(); }},
        {"setOutput", [](Gpio& g) { return g.setOutput(true); }},
        {"getDirection", [&](Gpio& g) { return g.getDirection(direction); }},
        {"readInput", [&](Gpio& g) { return g.readInput(level); }},
        {"readOutput", [&](Gpio& g) { return g.readOutput(level); }},
        {"setHigh", [](Gpio& g) { return g.setHigh(); }},
        {"setLow", [](Gpio& g) { return g.setLow(); }},
    };
    for (const Named& named : buses) {
        // Pins run 0 to 15 on both expanders, so 16 is the first out of range; 255 checks the far
        // end as well.
        GpioBusPin pin(named.bus, 16);
        for (const LineOperation& op : operations) {
            // Both layers report 2, giving 2 pushed on 2 for every operation on both expanders.
            EXPECT_EQ(op.call(pin), ErrorCode(2).push(2)) << named.name << " " << op.name;
        }
        GpioBusPin far(named.bus, 255);
        EXPECT_EQ(far.setHigh(), ErrorCode(2).push(2)) << named.name;
    }
    EXPECT_TRUE(adapter->transfers().empty());
}

struct ModeCase {
    const char* name;
    std::function<ErrorCode(GpioBus&)> call;
    ErrorCode onMax;
    ErrorCode onPca;
};

TEST_F(ExpanderGpioBusTest, OnlyThePcaBusTakesPinModeOneAndNeitherSendsAnything)
{
    // MAX7314 answers 1 to every mode and option call. PCA9673 accepts mode 1, for a single pin in
    // range or for a mask, and answers 1 to other modes and to every option call. For pin 16 with
    // mode 1 it answers 2.
    const ModeCase cases[] = {
        {"setPinMode(2, 1)", [](GpioBus& b) { return b.setPinMode(2, 1); }, ErrorCode(1), ErrorCode()},
        {"setPinMode(2, 0)", [](GpioBus& b) { return b.setPinMode(2, 0); }, ErrorCode(1), ErrorCode(1)},
        {"setPinMode(16, 1)", [](GpioBus& b) { return b.setPinMode(16, 1); }, ErrorCode(1), ErrorCode(2)},
        {"setPinsMode(0xFF, 1)", [](GpioBus& b) { return b.setPinsMode(0xFF, 1); }, ErrorCode(1),
         ErrorCode()},
        {"setPinsMode(0xFF, 2)", [](GpioBus& b) { return b.setPinsMode(0xFF, 2); }, ErrorCode(1),
         ErrorCode(1)},
        {"setPinOption(2, 1)", [](GpioBus& b) { return b.setPinOption(2, 1); }, ErrorCode(1), ErrorCode(1)},
        {"setPinsOption(0xFF, 1)", [](GpioBus& b) { return b.setPinsOption(0xFF, 1); }, ErrorCode(1),
         ErrorCode(1)},
    };
    for (const ModeCase& c : cases) {
        EXPECT_EQ(c.call(maxBus), c.onMax) << "MAX7314 " << c.name;
        EXPECT_EQ(c.call(pcaBus), c.onPca) << "PCA9673 " << c.name;
    }
    // Mode and option calls send nothing, whether they are accepted or refused.
    EXPECT_TRUE(adapter->transfers().empty());
}

TEST_F(ExpanderGpioBusTest, DriverPinChecksHoldWithoutTheAdapterToo)
{
    bool level = false;
    uint32_t direction = 0;
    // Called directly, the drivers return a plain 2 with nothing pushed and send nothing; pin 40
    // checks a value well past 15.
    EXPECT_EQ(max.writeOutput(16, true), ErrorCode(2));
    EXPECT_EQ(max.readInput(16, level), ErrorCode(2));
    EXPECT_EQ(max.getPinDirection(40, direction), ErrorCode(2));
    EXPECT_EQ(pca.setPinDirection(16, true), ErrorCode(2));
    EXPECT_EQ(pca.readOutput(16, level), ErrorCode(2));
    EXPECT_TRUE(adapter->transfers().empty());
}

} // namespace

/*
 * Drives the simulated ADN4612 chip models through the real SPI device classes and checks how they
 * behave as seen from the wire. Only SPI mode 3 at up to 2.5 MHz is understood. Register changes
 * reach the routes only on the update line's rising edge. Both tests use the ChipBench fixture's
 * buses, update line and per-chip models.
 */
#include <gtest/gtest.h>

#include "Bus/SpiDevice.hpp"
#include "ChipBench.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

class Adn4612ChipModel : public ChipBench {};

TEST_F(Adn4612ChipModel, MessagesInAnotherModeOrTooFastAreGarbled)
{
    struct Case {
        const char* name;
        uint32_t clock;
        uint8_t mode;
        bool taken;
    };
    // Only mode 3 at 2.5 MHz and at 1 MHz are understood; mode 0, mode 1 and 5 MHz are all
    // garbled.
    const Case cases[] = {
        {"mode 3, 2.5 MHz", 2500000, 3, true}, {"mode 3, 1 MHz", 1000000, 3, true},
        {"mode 0", 2500000, 0, false},         {"mode 1", 2500000, 1, false},
        {"mode 3, 5 MHz", 5000000, 3, false},
    };
    for (const Case& c : cases) {
        const SpiChipSelectConfig config{nullptr, c.clock, c.mode};
        SpiDevice device(buses[0].get(), &config);
        model(0).clearHistory();
        model(0).poke(0x30, 0x00);
        const uint8_t write[3] = {0x02, 0x30, 0x5A};
        ASSERT_FALSE(device.write8(write, 3).failed()) << c.name;
        const uint8_t read[2] = {0x03, 0x30};
        uint8_t answer = 0;
        ASSERT_FALSE(device.writeRead8(read, 2, &answer, 1).failed()) << c.name;
        EXPECT_EQ(model(0).peek(0x30), c.taken ? 0x5A : 0x00) << c.name;
        EXPECT_EQ(answer, c.taken ? 0x5A : 0xFF) << c.name;
        // A garbled write leaves register 0x30 at the poked 0x00, and a garbled read answers 0xFF.
        // Both messages are counted, which gives 2.
        EXPECT_EQ(model(0).garbledMessages(), c.taken ? 0u : 2u) << c.name;
    }
}

TEST_F(Adn4612ChipModel, TheUpdateLineLatchesOnItsRisingEdgeOnly)
{
    // Every chip gets the same map because all chips share one update line, and the loop below
    // checks that each chip latched its own copy.
    for (unsigned chip = 0; chip < chipCount; ++chip) {
        model(chip).poke(0xB0, 0x43); // transmitter 0 from receiver 3, 1 from 4
    }
    ASSERT_FALSE(updateLine->setLow().failed());
    EXPECT_EQ(model(0).latchCount(), 0u);
    EXPECT_EQ(model(0).activeInput(1), 0u);
    ASSERT_FALSE(updateLine->setHigh().failed());
    for (unsigned chip = 0; chip < chipCount; ++chip) {
        EXPECT_EQ(model(chip).latchCount(), 1u);
        // The low nibble of 0x43 gives transmitter 0 its input and the high nibble gives
        // transmitter 1 its input.
        EXPECT_EQ(model(chip).activeInput(0), 3u);
        EXPECT_EQ(model(chip).activeInput(1), 4u);
        EXPECT_EQ(model(chip).route(0), -1) << "a disabled transmitter carries nothing";
    }
}

} // namespace

/*
 * Tests Adn4612Driver and its register access against ChipBench's simulated chips, checking the
 * exact bytes on the wire, the register contents afterwards and the log lines. The tests cover
 * message framing, single-bit enables, switch-map nibbles, verified writes with retries, status
 * words, receiver and transmitter setup, the level-code table and plain debug access. Port numbers
 * here start at 0 and run to 11, and the helper reaches any chip by index.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "ChipBench.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using Writes = std::vector<Adn4612Model::Write>;

class Adn4612DriverOnTheWire : public ChipBench {};

TEST_F(Adn4612DriverOnTheWire, FramesReadsAndWritesAsOneMessageInModeThreeAtTheChipsClock)
{
    uint8_t value = 0;
    // A read goes out as 0x03, the register, then a padding byte; the update strobe goes out as
    // the write 0x02, 0xDF, 0x01, each as a single message.
    ASSERT_TRUE(accesses[1]->readRegister(0x8C, value));
    driver(1).strobeUpdate();
    EXPECT_EQ(wire(), (std::vector<Bytes>{{0x03, 0x8C, 0x00}, {0x02, 0xDF, 0x01}}));
    // Access 1 is routed to channel 1.
    EXPECT_EQ(devices->routing->messages().at(0).channel, 1u);
    EXPECT_EQ(model(1).garbledMessages(), 0u) << "mode 3 at 2.5 MHz is what the chip takes";
    EXPECT_EQ(model(1).latchCount(), 1u);
}

TEST_F(Adn4612DriverOnTheWire, EnablesChangeOnlyTheirOwnBit)
{
    struct Case {
        const char* name;
        bool transmitter;
        uint8_t port;
        bool on;
        uint8_t reg;
        uint8_t before;
        uint8_t after;
    };
    // The expected values put transmitters 0–7 in 0x02 and 8–11 in 0x03 at bit port−8, receiver 5
    // at bit 5 of 0x86 and receiver 7 at bit 1 of 0x96. Each starting value makes a change to any
    // other bit visible.
    const Case cases[] = {
        {"transmitter 9 on", true, 9, true, 0x03, 0x00, 0x02},
        {"transmitter 0 off", true, 0, false, 0x02, 0xFF, 0xFE},
        {"receiver 7 off", false, 7, false, 0x96, 0xFF, 0xFD},
        {"receiver 5 on", false, 5, true, 0x86, 0x00, 0x20},
    };
    for (const Case& c : cases) {
        model(0).poke(c.reg, c.before);
        const bool done = c.transmitter ? driver(0).enableTransmitter(c.port, c.on)
                                        : driver(0).enableReceiver(c.port, c.on);
        EXPECT_TRUE(done) << c.name;
        EXPECT_EQ(model(0).peek(c.reg), c.after) << c.name;
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(Adn4612DriverOnTheWire, PortTwelveFailsWithItsMessageAndSendsNothing)
{
    // Port 12 is one past the last; each call logs a line naming the port and the action, and no
    // message is sent.
    EXPECT_FALSE(driver(0).enableTransmitter(12, true));
    EXPECT_FALSE(driver(0).enableReceiver(12, false));
    EXPECT_TRUE(wire().empty());
    EXPECT_EQ(log.lines(),
              (std::vector<RecordingLog::Line>{{3, "HW", 12, "XP: Cannot enable transmitter num 12"},
                                               {3, "HW", 12, "XP: Cannot disable receiver num 12"}}));
}

TEST_F(Adn4612DriverOnTheWire, SwitchMapWritesTheOutputsNibble)
{
    // 0xA3 has both nibbles nonzero, so a write to the wrong nibble would show.
    model(0).poke(0xB1, 0xA3);
    // The arguments are map, input, output: input 5 to output 3 lands in 0xB0 + 3/2 = 0xB1, in the
    // high nibble because 3 is odd.
    ASSERT_TRUE(driver(0).writeSwitchMap(0, 5, 3));
    EXPECT_EQ(model(0).peek(0xB1), 0x53) << "odd output: high nibble";
    ASSERT_TRUE(driver(0).writeSwitchMap(0, 5, 2));
    EXPECT_EQ(model(0).peek(0xB1), 0x55) << "even output: low nibble";
    // Each map takes 8 registers: map 3, output 11 is 0xB0 + 24 + 11/2, and input 11 fills the
    // high nibble, giving 0xB0.
    ASSERT_TRUE(driver(0).writeSwitchMap(3, 11, 11));
    EXPECT_EQ(model(0).peek(0xB0 + 24 + 5), 0xB0) << "map 3";

    clearRecords();
    // Map 4, input 12 and output 12 are rejected.
    EXPECT_FALSE(driver(0).writeSwitchMap(4, 0, 0));
    EXPECT_FALSE(driver(0).writeSwitchMap(0, 12, 0));
    EXPECT_FALSE(driver(0).writeSwitchMap(0, 0, 12));
    EXPECT_TRUE(wire().empty());
    EXPECT_TRUE(log.lines().empty()) << "out of range fails without a message";
}

TEST_F(Adn4612DriverOnTheWire, VerifiedWriteRetriesUntilTheReadBackMatchesFiveTimesAtMost)
{
    struct Case {
        unsigned dropped;
        bool success;
        size_t attempts;
    };
    // Each dropped write costs one attempt; with five dropped, the fifth read-back still
    // mismatches and the call gives up.
    for (const Case c : {Case{0, true, 1}, Case{1, true, 2}, Case{4, true, 5}, Case{5, false, 5}}) {
        clearRecords();
        model(2).poke(0x08, 0x00);
        model(2).dropWrites(0x08, c.dropped);
        EXPECT_EQ(accesses[2]->writeRegisterVerified(0x08, 0x5A), c.success) << c.dropped << " dropped";
        EXPECT_EQ(model(2).writes().size(), c.attempts) << c.dropped << " dropped";
        EXPECT_EQ(wire().size(), 2 * c.attempts) << "each attempt is a write and a read";
    }
}

TEST_F(Adn4612DriverOnTheWire, StatusWordIgnoresTheJunkBitsAndCountsUnreadableAsSignal)
{
    for (unsigned receiver = 0; receiver < 12; ++receiver) {
        // Every receiver except 0 has a signal, so only bit 0 of the word is set: a word bit marks
        // a receiver without signal.
        chips.setSignal(receiver, receiver != 0);
    }
    // Junk bits 0xC0 show in register 0x8C but are masked out of the word.
    model(0).setStatusJunk(0xC0);
    EXPECT_EQ(model(0).peek(0x8C), 0xC1);
    EXPECT_EQ(driver(0).readStatusWord(), 0x0001);
    chips.setSignal(11, false);
    EXPECT_EQ(driver(0).readStatusWord(), 0x0801);
    // readStatusBit returns true where a signal is present, the opposite of the word bit.
    EXPECT_FALSE(driver(0).readStatusBit(11));
    EXPECT_TRUE(driver(0).readStatusBit(10));

    // Polls of a chip that does not answer: no bits, and nothing reported.
    const size_t linesBefore = log.lines().size();
    // Each word takes two register reads, so six failures cover three polls.
    devices->spi[0]->failMessages(EIO, 6);
    for (int poll = 0; poll < 3; ++poll) {
        EXPECT_EQ(driver(0).readStatusWord(), 0);
    }
    // Only the low register failing: its bits count as clear, the high ones still come.
    devices->spi[0]->failMessages(EIO, 1);
    EXPECT_EQ(driver(0).readStatusWord(), 0x0800);
    EXPECT_EQ(log.lines().size(), linesBefore) << "status reads report nothing";
    EXPECT_EQ(driver(0).readStatusWord(), 0x0801);
}

TEST_F(Adn4612DriverOnTheWire, InitReceiverWritesItsBankAndNamesTheReceiverOnFailure)
{
    // Receiver 7 starts enabled in 0x96, so the disabling write of 0x00 shows; the writes go to
    // 0x96, 0x97 and 0x91 in that order.
    model(0).poke(0x96, 0x02);
    ASSERT_TRUE(driver(0).initReceiver(7, false, true, 0x3, 0x1C));
    EXPECT_EQ(model(0).writes(), (Writes{{0x96, 0x00}, {0x97, 0x02}, {0x91, 0x3C}}));

    clearRecords();
    // Five drops make the verified write to 0x97 fail, yet the 0x96 and 0x91 writes still land and
    // a single line names receiver 7.
    model(0).dropWrites(0x97, 5);
    EXPECT_FALSE(driver(0).initReceiver(7, true, false, 0, 0));
    EXPECT_EQ(model(0).peek(0x96), 0x02) << "the other steps are still attempted";
    EXPECT_EQ(model(0).peek(0x91), 0x00);
    EXPECT_EQ(log.lines(),
              (std::vector<RecordingLog::Line>{{3, "HW", 7, "XP: Cannot initialize receiver num 7"}}));
    // Receiver 12 fails without a log line.
    EXPECT_FALSE(driver(0).initReceiver(12, true, true, 0, 0));
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(Adn4612DriverOnTheWire, TransmitterSettingsGiveTheDocumentedRegisters)
{
    const Adn4612TransmitterSettings a = {
        {{0, 0, 1}, {1, 12, 1}, {1, 12, 1}, {0, 0, 1}, {1, 10, 1}, {1, 4, 1}, {1, 2, 1}, {0, 0, 1}}};
    const Adn4612TransmitterSettings b = {
        {{0, 12, 1}, {1, 16, 1}, {0, 16, 1}, {0, 16, 1}, {1, 4, 1}, {0, 2, 1}, {0, -10, 1}, {0, -4, 1}}};
    ASSERT_TRUE(driver(0).initTransmitter(0, a));
    ASSERT_TRUE(driver(0).initTransmitter(11, b));
    // Transmitter blocks are 8 registers each from 0x20, so transmitter 11 starts at 0x20 + 88.
    const Bytes expectA = {0x50, 0x05, 0x14, 0x00, 0x3C, 0x3F, 0x55, 0x55};
    const Bytes expectB = {0x75, 0x77, 0x01, 0x9C, 0x0C, 0x03, 0x55, 0x55};
    for (uint8_t offset = 0; offset < 8; ++offset) {
        EXPECT_EQ(model(0).peek(0x20 + offset), expectA[offset]) << "A, register offset " << int(offset);
        EXPECT_EQ(model(0).peek(0x20 + 88 + offset), expectB[offset]) << "B, register offset " << int(offset);
    }
    EXPECT_EQ(model(0).writes().at(0).reg, 0x24) << "enables and modes before levels";
    // Transmitter 12 fails without a log line.
    EXPECT_FALSE(driver(0).initTransmitter(12, a));
    EXPECT_TRUE(log.lines().empty());

    // Transmitter 1's register at offset 4 fails verification; its offset-0 write still lands and
    // one line names transmitter 1.
    model(0).dropWrites(0x24 + 8, 5);
    clearRecords();
    EXPECT_FALSE(driver(0).initTransmitter(1, a));
    EXPECT_EQ(model(0).peek(0x20 + 8), 0x50) << "the remaining writes are attempted";
    EXPECT_EQ(log.countContaining("XP: Cannot initialize transmitter n 1"), 1);
}

TEST(Adn4612LevelCode, KeepsFourBits)
{
    // Every code fits in four bits; the last three pairs check levels that are not among the other
    // listed ones.
    const std::pair<int8_t, uint8_t> cases[] = {{0, 0},  {2, 0},    {4, 1},  {10, 4}, {12, 5}, {16, 7},
                                                {-4, 9}, {-10, 12}, {18, 8}, {1, 15}, {-1, 15}};
    for (const auto& [level, code] : cases) {
        EXPECT_EQ(Adn4612Driver::levelCode(level), code) << "level " << int(level);
    }
}

TEST_F(Adn4612DriverOnTheWire, DebugAccessIsPlainAndAnswersTheCount)
{
    const uint8_t data[3] = {0x11, 0x22, 0x33};
    // Plain access: three registers are written from 0x40 and read back, and the read returns the
    // count; the first three arguments are 0 throughout.
    EXPECT_TRUE(driver(3).writeRegisters(0, 0, 0, 0x40, 3, data));
    uint8_t buffer[3] = {};
    EXPECT_EQ(driver(3).readRegisters(0, 0, 0, 0x40, 3, buffer), 3);
    EXPECT_EQ(Bytes(buffer, buffer + 3), Bytes(data, data + 3));
    EXPECT_STREQ(driver(3).getChipName(0, 7), "ADN4612");
    // One failed message makes the read report 0 bytes.
    devices->spi[0]->failMessages(EIO, 1);
    EXPECT_EQ(driver(3).readRegisters(0, 0, 0, 0x40, 3, buffer), 0);
}

} // namespace

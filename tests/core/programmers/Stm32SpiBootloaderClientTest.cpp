/*
 * Checks the STM32 SPI bootloader client's framing against a scripted fake bus. Each test loads
 * bus.script with the answers the fake returns, one per transfer and in order, calls one client
 * operation, then compares bus.sent and the clock's recorded pauses with the expected frames and
 * waits. One bus and one clock are shared by all calls within a test, so a test that makes several
 * calls clears sent and pausesUs when it needs indices to start again at zero.
 */
#include "app/firmware/Stm32SpiBootloaderClient.hpp"

#include <gtest/gtest.h>

#include "ProgrammerFakes.hpp"

namespace {

class Stm32Client : public ::testing::Test {
protected:
    ModelBus bus;
    CountingClock clock;
    Stm32SpiBootloaderClient client{&bus, &clock};
};

// Connect sends the sync byte, then reads the acknowledgement as three bytes. Only the middle byte
// decides the result: 0x79 gives 0, 0x1F gives Nack, and anything else gives Unexpected, including
// a 0x79 in the first position.
TEST_F(Stm32Client, AckReadTakesOnlyTheSecondByte)
{
    struct Case {
        Bytes answer;
        uint32_t code;
    };
    const Case cases[] = {
        {{0x00, 0x79, 0x00}, 0},
        {{0x00, 0x1F, 0x00}, Stm32SpiBootloaderClient::Nack},
        {{0x79, 0x00, 0x00}, Stm32SpiBootloaderClient::Unexpected},
        {{0x00, 0xA5, 0x00}, Stm32SpiBootloaderClient::Unexpected},
    };
    for (const Case& c : cases) {
        // Cleared so that sent[0] and sent[1] are this case's sync frame and acknowledgement read.
        bus.sent.clear();
        bus.script = {{0xA5}, c.answer};
        EXPECT_EQ(client.connect().getValue(), c.code) << int(c.answer[1]);
        ASSERT_EQ(bus.sent.size(), 2u);
        EXPECT_EQ(bus.sent[0], Bytes{0x5A});
        EXPECT_EQ(bus.sent[1], (Bytes{0x00, 0x00, 0x79}));
    }
}

TEST_F(Stm32Client, SyncAnsweredWithZeroFailsAfterOneTransfer)
{
    // The sync is answered with 0x00 instead of 0xA5, so connect gives up before it ever polls for
    // an acknowledgement.
    bus.script = {{0x00}};
    EXPECT_EQ(client.connect().getValue(), Stm32SpiBootloaderClient::Unexpected);
    EXPECT_EQ(bus.sent.size(), 1u);
}

TEST_F(Stm32Client, SpiFailureCarriesTheBusCodeUnderTwo)
{
    bus.failNext = 1;
    EXPECT_EQ(client.connect().getValue(), 0x12u);
}

TEST_F(Stm32Client, WriteMemoryFrames)
{
    // The count byte 255 stands for 256 bytes. It is itself part of the XOR checksum, so the
    // checksum starts from 0xFF rather than 0.
    Bytes data(256);
    uint8_t checksum = 0xFF;
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 3 + 1);
        checksum ^= data[i];
    }
    const Bytes ack{0x00, 0x79, 0x00};
    // Empty answers go to the sent frames and acks to the reads in between, giving command, ack,
    // address, ack, data, ack: six transfers.
    bus.script = {{}, ack, {}, ack, {}, ack};
    ASSERT_FALSE(client.writeMemory(0x08000000, 255, data.data()).failed());
    ASSERT_EQ(bus.sent.size(), 6u);
    // The command byte 0x31 is followed by its complement 0xCE.
    EXPECT_EQ(bus.sent[0], (Bytes{0x5A, 0x31, 0xCE}));
    // The address is sent big-endian and followed by the XOR of its four bytes: 0x08^0^0^0 = 0x08.
    EXPECT_EQ(bus.sent[2], (Bytes{0x08, 0x00, 0x00, 0x00, 0x08}));
    ASSERT_EQ(bus.sent[4].size(), 258u);
    EXPECT_EQ(bus.sent[4].front(), 0xFF);
    EXPECT_EQ(Bytes(bus.sent[4].begin() + 1, bus.sent[4].end() - 1), data);
    EXPECT_EQ(bus.sent[4].back(), checksum);
}

TEST_F(Stm32Client, PageListMustFitOneFrame)
{
    // The count argument is one less than the number of pages. 128 would mean all 129 pages and is
    // refused before anything is sent, while 127 means 128 pages.
    std::vector<uint16_t> pages(129);
    for (size_t i = 0; i < pages.size(); ++i) {
        pages[i] = static_cast<uint16_t>(0x0100 + i);
    }
    EXPECT_EQ(client.erasePages(pages.data(), 128).getValue(), Stm32SpiBootloaderClient::ListTooLong);
    EXPECT_TRUE(bus.sent.empty());

    const Bytes ack{0x00, 0x79, 0x00};
    bus.script = {{}, ack, {}, ack, {}, ack};
    ASSERT_FALSE(client.erasePages(pages.data(), 127).failed());
    ASSERT_EQ(bus.sent.size(), 6u);
    // The page count 0x007F is sent big-endian, followed by its XOR 0x00^0x7F = 0x7F.
    EXPECT_EQ(bus.sent[2], (Bytes{0x00, 0x7F, 0x7F}));
    // 128 pages of two big-endian bytes plus one checksum byte gives 257 bytes. The first page,
    // 0x0100, appears as 0x01 0x00.
    ASSERT_EQ(bus.sent[4].size(), 257u);
    EXPECT_EQ(bus.sent[4][0], 0x01);
    EXPECT_EQ(bus.sent[4][1], 0x00);
    uint8_t checksum = 0;
    for (size_t i = 0; i + 1 < bus.sent[4].size(); ++i) {
        checksum ^= bus.sent[4][i];
    }
    EXPECT_EQ(bus.sent[4].back(), checksum);
    EXPECT_EQ(clock.pausesUs.front(), 128u * 2000u * 1000u) << "two seconds a page before the first poll";
}

TEST_F(Stm32Client, PolledWaitEndsAtNackOrRunsOut)
{
    const Bytes ack{0x00, 0x79, 0x00};
    const uint8_t data[4] = {1, 2, 3, 4};
    // A NACK after two busy answers ends the wait at once.
    bus.script = {{}, ack, {}, ack, {}, {0x00, 0xA5, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x1F, 0x00}};
    EXPECT_EQ(client.writeMemory(0x08000000, 3, data).getValue(), Stm32SpiBootloaderClient::Nack);
    EXPECT_EQ(clock.pausesUs, (std::vector<uint64_t>{5000, 5000}));

    // No answer for the whole budget of 1000 ms: 400 polls, then a time-out.
    bus.sent.clear();
    clock.pausesUs.clear();
    bus.script = {{}, ack, {}, ack};
    EXPECT_EQ(client.writeMemory(0x08000000, 3, data).getValue(), Stm32SpiBootloaderClient::TimedOut);
    // Five transfers for the frames and their acks, then one poll per pause until the budget runs
    // out.
    EXPECT_EQ(bus.sent.size(), 5u + 400u);
    EXPECT_EQ(clock.pausesUs.size(), 400u);
}

TEST_F(Stm32Client, MassErasePausesThenPolls)
{
    const Bytes ack{0x00, 0x79, 0x00};
    bus.script = {{}, ack, {}, {0x00, 0xA5, 0x00}, ack};
    ASSERT_FALSE(client.specialErase(0xFFFF).failed());
    // 0xFFFF is sent as two bytes plus their XOR, which is 0x00.
    EXPECT_EQ(bus.sent[2], (Bytes{0xFF, 0xFF, 0x00}));
    // A fixed 8 s pause comes first, then the busy answer costs one 5000 µs poll pause before the
    // ack.
    EXPECT_EQ(clock.pausesUs, (std::vector<uint64_t>{8000000, 5000}));
}

TEST_F(Stm32Client, ReadsTakeTheBytesAfterTheDummy)
{
    const Bytes ack{0x00, 0x79, 0x00};
    uint8_t version = 0;
    bus.script = {{}, ack, {0x00, 0x31}, ack};
    ASSERT_FALSE(client.getVersion(version).failed());
    EXPECT_EQ(version, 0x31);

    uint16_t id = 0;
    // The first byte is a dummy. The id is the two bytes after the 0x01, big-endian: 0x04, 0x13
    // gives 0x0413.
    bus.script = {{}, ack, {0x00, 0x01, 0x04, 0x13}, ack};
    ASSERT_FALSE(client.getId(id).failed());
    EXPECT_EQ(id, 0x0413);

    uint8_t buffer[3] = {};
    bus.sent.clear();
    bus.script = {{}, ack, {}, ack, {}, ack, {0x00, 0xAA, 0xBB, 0xCC}};
    ASSERT_FALSE(client.readMemory(0x08001000, 2, buffer).failed());
    EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{0xAA, 0xBB, 0xCC}));
    // Count 2 means three bytes; it is sent with its complement 0xFD.
    EXPECT_EQ(bus.sent[4], (Bytes{0x02, 0xFD}));
    // The read transfer is one dummy byte plus the three data bytes.
    EXPECT_EQ(bus.sent[6].size(), 4u);
}

} // namespace

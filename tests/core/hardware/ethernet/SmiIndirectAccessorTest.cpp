/*
 * Tests SmiIndirectAccessor, which reaches a PHY register through a command register and a data
 * register on FakeSmi. A read writes a command word, polls the command register until 0x8000
 * clears, then reads the data. A write sets the data first, then the command, then polls. Every
 * step runs under the bus lock, and a failed step returns its own code unchanged.
 */
#include "hardware/ethernet/SmiIndirectAccessor.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "FakeSmi.hpp"

namespace {

using Access = FakeSmi::Access;

TEST(SmiIndirectAccessor, CommandWordsCarryPhyAndRegisterInFiveBitsEach)
{
    struct Case {
        uint8_t phy;
        uint8_t reg;
        uint16_t readWord;
        uint16_t writeWord;
    };
    // The command word is a base (0x9800 for read, 0x9400 for write) with the PHY in bits 5 to 9
    // and the register in bits 0 to 4. Phy 3, reg 1 gives 0x9800 | 0x60 | 0x01 = 0x9861, and 32
    // and 33 are cut to 0 and 1, giving 0x9801.
    const std::vector<Case> cases{
        {3, 1, 0x9861, 0x9461},   {0, 0, 0x9800, 0x9400},       {31, 31, 0x9BFF, 0x97FF},
        {32, 33, 0x9801, 0x9401}, {0xFF, 0xE3, 0x9BE3, 0x97E3},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(
            SmiIndirectAccessor::commandWord(SmiIndirectAccessor::readCommand, testCase.phy, testCase.reg),
            testCase.readWord);
        EXPECT_EQ(
            SmiIndirectAccessor::commandWord(SmiIndirectAccessor::writeCommand, testCase.phy, testCase.reg),
            testCase.writeWord);
    }
}

TEST(SmiIndirectAccessor, ReadIssuesTheCommandWaitsThenReadsDataUnderTheLock)
{
    FakeSmi smi;
    // The command register reads back busy (0x9861) once, then done (0x1861), so the read polls
    // twice before it reads the data.
    smi.readQueues[{0, 0}] = {0x9861, 0x1861};
    smi.registers[{0, 1}] = 0xBEEF;
    SmiIndirectAccessor accessor(smi);
    uint16_t value = 0;
    EXPECT_FALSE(accessor.read(3, 1, value).failed());
    EXPECT_EQ(value, 0xBEEF);
    const std::vector<Access> expected{
        {true, 0, 0, 0x9861, true},
        {false, 0, 0, 0x9861, true},
        {false, 0, 0, 0x1861, true},
        {false, 0, 1, 0xBEEF, true},
    };
    EXPECT_EQ(smi.accesses, expected);
    EXPECT_EQ(smi.lockDepth, 0);
}

TEST(SmiIndirectAccessor, WriteSetsDataBeforeTheCommandAtTheConfiguredRegisters)
{
    FakeSmi smi;
    // The switch has finished the command by the first poll.
    smi.readQueues[{0x1C, 0x18}] = {0x1489};
    // The config puts both registers on device 0x1C, with the command at 0x18 and the data at
    // 0x19, and allows 3 polls.
    SmiIndirectAccessor accessor(smi, SmiIndirectConfig{0x1C, 0x18, 0x19, 3});
    EXPECT_FALSE(accessor.write(4, 9, 0x0300).failed());
    const std::vector<Access> expected{
        {true, 0x1C, 0x19, 0x0300, true},
        {true, 0x1C, 0x18, 0x9489, true},
        {false, 0x1C, 0x18, 0x1489, true},
    };
    EXPECT_EQ(smi.accesses, expected);
}

TEST(SmiIndirectAccessor, BusyPollingGivesUpAfterThePollCount)
{
    struct Case {
        uint8_t pollCount;
        unsigned busyPolls;
        uint32_t result;
        unsigned polls;
    };
    // pollCount bounds the reads of the command register. With a limit of 10, 10 busy reads fail
    // with 2 and 9 busy reads succeed on the tenth poll. A limit of 0 polls nothing and goes
    // straight to the data read.
    const std::vector<Case> cases{
        {10, 0, 0, 1}, {10, 9, 0, 10}, {10, 10, 2, 10}, {1, 1, 2, 1}, {3, 50, 2, 3}, {0, 50, 0, 0},
    };
    for (const Case& testCase : cases) {
        FakeSmi smi;
        std::deque<uint16_t> command(testCase.busyPolls, 0x8000);
        command.push_back(0x0000);
        smi.readQueues[{0, 0}] = command;
        SmiIndirectAccessor accessor(smi, SmiIndirectConfig{0, 0, 1, testCase.pollCount});
        uint16_t value = 0;
        EXPECT_EQ(accessor.read(1, 1, value).getValue(), testCase.result)
            << int{testCase.pollCount} << " polls, busy for " << testCase.busyPolls;
        unsigned polls = 0;
        for (const Access& access : smi.accesses) {
            polls += !access.isWrite && access.reg == 0 ? 1 : 0;
        }
        EXPECT_EQ(polls, testCase.polls)
            << int{testCase.pollCount} << " polls, busy for " << testCase.busyPolls;
        // A command that never finished is not followed by a data read.
        EXPECT_EQ(smi.accesses.back().reg == 1, testCase.result == 0);
    }
}

TEST(SmiIndirectAccessor, AFailedStepEndsTheSequenceWithItsOwnCode)
{
    {
        FakeSmi smi;
        smi.writeErrors[{0, 0}] = ErrorCode(5);
        SmiIndirectAccessor accessor(smi);
        uint16_t value = 0;
        // A failed command write stops the read after that one access. The write fails the same
        // way, after it has written the data first.
        EXPECT_EQ(accessor.read(1, 2, value).getValue(), 5u);
        EXPECT_EQ(smi.accesses.size(), 1u);
        EXPECT_EQ(accessor.write(1, 2, 0x1234).getValue(), 5u);
        EXPECT_EQ(smi.lockDepth, 0);
    }
    {
        FakeSmi smi;
        smi.readErrors[{0, 0}] = ErrorCode(6);
        SmiIndirectAccessor accessor(smi);
        EXPECT_EQ(accessor.write(1, 2, 0x1234).getValue(), 6u);
        // The data write, the command write and the failed poll make three accesses.
        EXPECT_EQ(smi.accesses.size(), 3u);
    }
    {
        FakeSmi smi;
        smi.writeErrors[{0, 1}] = ErrorCode(7);
        SmiIndirectAccessor accessor(smi);
        EXPECT_EQ(accessor.write(1, 2, 0x1234).getValue(), 7u);
        // The data write comes first, so its failure stops the sequence before any command is
        // sent.
        EXPECT_EQ(smi.accesses.size(), 1u);
    }
}

} // namespace

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "ChipBench.hpp"

namespace {

// Registers in memory that let another thread cut in: at the start of access number cutInAt
// it runs cutIn on a second thread and gives it a moment. A driver that holds its lock across
// a read-modify-write keeps that thread waiting; one that does not loses a change.
class InterleavingRegisters : public Adn4612RegisterAccessInterface {
public:
    ~InterleavingRegisters() override { finish(); }

    bool readRegister(uint8_t reg, uint8_t& value) override { return readRegisters(reg, &value, 1); }
    bool readRegisters(uint8_t reg, uint8_t* buffer, uint32_t count) override
    {
        maybeCutIn();
        std::lock_guard hold(mutex_);
        for (uint32_t i = 0; i < count; ++i) {
            buffer[i] = registers[static_cast<uint8_t>(reg + i)];
        }
        return true;
    }
    bool writeRegister(uint8_t reg, uint8_t value) override { return writeRegisters(reg, &value, 1); }
    bool writeRegisterVerified(uint8_t reg, uint8_t value) override
    {
        uint8_t readBack = 0;
        return writeRegister(reg, value) && readRegister(reg, readBack) && readBack == value;
    }
    bool writeRegisters(uint8_t reg, const uint8_t* data, uint32_t count) override
    {
        maybeCutIn();
        std::lock_guard hold(mutex_);
        for (uint32_t i = 0; i < count; ++i) {
            registers[static_cast<uint8_t>(reg + i)] = data[i];
        }
        return true;
    }

    void finish()
    {
        if (other_.joinable()) {
            other_.join();
        }
    }
    uint8_t value(uint8_t reg)
    {
        std::lock_guard hold(mutex_);
        return registers[reg];
    }

    std::map<uint8_t, uint8_t> registers; // guarded by mutex_ once threads run
    int cutInAt = -1;
    std::function<void()> cutIn;

private:
    void maybeCutIn()
    {
        const int number = accesses_++;
        if (number != cutInAt || !cutIn) {
            return;
        }
        std::packaged_task<void()> task(cutIn);
        std::future<void> done = task.get_future();
        other_ = std::thread(std::move(task));
        done.wait_for(std::chrono::milliseconds(200));
    }

    std::mutex mutex_;
    std::thread other_;
    std::atomic<int> accesses_{0};
};

// Transmitter 1 is switched on from another thread while transmitter 0's change of the same
// register sits between its read and its write (access 1 is that write).
TEST(Adn4612DriverThreads, TwoChangesOfOneRegisterBothLand)
{
    struct Case {
        const char* name;
        std::function<bool(Adn4612Driver&)> first;
        std::function<bool(Adn4612Driver&)> second;
        uint8_t reg;
        uint8_t expected;
    };
    const Case cases[] = {
        {"transmitter enables", [](Adn4612Driver& d) { return d.enableTransmitter(0, true); },
         [](Adn4612Driver& d) { return d.enableTransmitter(1, true); }, 0x02, 0x03},
        {"receiver enables", [](Adn4612Driver& d) { return d.enableReceiver(6, true); },
         [](Adn4612Driver& d) { return d.enableReceiver(8, true); }, 0x96, 0x05},
        {"switch map nibbles", [](Adn4612Driver& d) { return d.writeSwitchMap(0, 3, 0); },
         [](Adn4612Driver& d) { return d.writeSwitchMap(0, 9, 1); }, 0xB0, 0x93},
    };
    for (const Case& c : cases) {
        InterleavingRegisters registers;
        RecordingLog log;
        Adn4612Driver driver(&registers, &log);
        registers.cutInAt = 1;
        registers.cutIn = [&] { EXPECT_TRUE(c.second(driver)) << c.name; };
        EXPECT_TRUE(c.first(driver)) << c.name;
        registers.finish();
        EXPECT_EQ(registers.value(c.reg), c.expected) << c.name;
    }
}

// The same on the wire, many times over: a command thread switching transmitters 0-5 and an
// I/O thread switching 6-7 share register 2 of every chip, while the timer polls the status.
class Adn4612CrosspointThreads : public ChipBench {};

TEST_F(Adn4612CrosspointThreads, CommandsInputEnablesAndPollsLeaveEveryChipConsistent)
{
    Adn4612Crosspoint crosspoint(driverPointers, updateLine.get(), &log);
    constexpr int rounds = 40;
    std::thread command([&] {
        for (int round = 0; round < rounds; ++round) {
            for (uint32_t output = 1; output <= 6; ++output) {
                crosspoint.connect(1 + (round + output) % 12, output);
            }
            crosspoint.commit();
        }
    });
    std::thread io([&] {
        for (int round = 0; round < rounds; ++round) {
            for (uint8_t t = 6; t < 8; ++t) {
                driverPointers[round % chipCount]->enableTransmitter(t, round % 2 == 0);
            }
        }
    });
    std::thread timer([&] {
        for (int round = 0; round < rounds; ++round) {
            crosspoint.pollInputs();
        }
    });
    command.join();
    io.join();
    timer.join();

    for (unsigned chip = 0; chip < chipCount; ++chip) {
        for (uint32_t output = 1; output <= 6; ++output) {
            EXPECT_EQ(model(chip).activeInput(output - 1), crosspoint.getOutputMapEntry(output))
                << "chip " << chip << " output " << output;
        }
        // The last round of the I/O thread on this chip decides transmitters 6 and 7.
        const int lastRound = rounds - chipCount + static_cast<int>(chip);
        EXPECT_EQ(model(chip).transmitterEnabled(6), lastRound % 2 == 0) << "chip " << chip;
        EXPECT_EQ(model(chip).transmitterEnabled(7), lastRound % 2 == 0) << "chip " << chip;
    }
    EXPECT_EQ(log.countContaining("Cannot"), 0);
}

} // namespace

/*
 * Checks that MultiplexedSpiBus takes the multiplexer lock, then the controller lock, selects its
 * channel, transfers, and releases both locks in reverse order. Fakes for the multiplexer and the
 * controller log each call to a shared Rig and track their lock depths. Each fake checks the
 * other's depth when it is called and notes an order fault if a lock or select comes in the wrong
 * state, so tests only compare the event list and check that no fault was noted.
 */
#include "Bus/MultiplexedSpiBus.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Bus/MultiplexerInterface.hpp"
#include "Bus/SpiDevice.hpp"

namespace {

using Events = std::vector<std::string>;

// Multiplexer and controller share one event list and know each other's lock depth, so each
// can check the lock order at the moment it is called.
struct Rig;

class FakeMultiplexer : public MultiplexerInterface {
public:
    explicit FakeMultiplexer(Rig& rig) : rig_(rig) {}
    void select(uint32_t channel) override;
    void lock() override;
    void unlock() override;
    // Counts nested lock calls; the controller reads it to check that the multiplexer lock is
    // held.
    int depth = 0;

private:
    Rig& rig_;
};

class FakeController : public SpiBus {
public:
    explicit FakeController(Rig& rig) : rig_(rig) {}
    void lock() override;
    void unlock() override;
    ErrorCode transfer(const SpiTransferRecord*, uint32_t count, const SpiChipSelectConfig*) override;
    int depth = 0;
    // A nonzero code the tests compare with what the multiplexed bus returns, showing the
    // controller's result is passed through.
    ErrorCode result = ErrorCode(2).push(1);

private:
    Rig& rig_;
};

struct Rig {
    Events events;
    std::vector<std::string> orderFaults;
    FakeMultiplexer multiplexer{*this};
    FakeController controller{*this};
};

void FakeMultiplexer::select(uint32_t channel)
{
    // Selecting counts as correct only while both locks are held.
    if (depth == 0 || rig_.controller.depth == 0) {
        rig_.orderFaults.push_back("select outside the locks");
    }
    rig_.events.push_back("select " + std::to_string(channel));
}

void FakeMultiplexer::lock()
{
    // Only the outermost multiplexer lock is checked, so a nested take while both locks are held
    // is not a fault.
    if (depth == 0 && rig_.controller.depth > 0) {
        rig_.orderFaults.push_back("multiplexer lock taken under the controller lock");
    }
    ++depth;
    rig_.events.push_back("mux lock");
}

void FakeMultiplexer::unlock()
{
    --depth;
    rig_.events.push_back("mux unlock");
}

void FakeController::lock()
{
    // The controller lock may only be taken while the multiplexer lock is held.
    if (rig_.multiplexer.depth == 0) {
        rig_.orderFaults.push_back("controller lock without the multiplexer lock");
    }
    ++depth;
    rig_.events.push_back("bus lock");
}

void FakeController::unlock()
{
    --depth;
    rig_.events.push_back("bus unlock");
}

ErrorCode FakeController::transfer(const SpiTransferRecord*, uint32_t count, const SpiChipSelectConfig*)
{
    rig_.events.push_back("transfer " + std::to_string(count));
    return result;
}

const SpiChipSelectConfig config{nullptr, 2000000, 3};

TEST(MultiplexedSpiBus, SelectsUnderBothLocksThenTransfers)
{
    const uint8_t tx[2] = {1, 2};
    const SpiTransferRecord records[2] = {{nullptr, tx, 2, 0, 8, 0}, {nullptr, tx, 1, 0, 8, 0}};
    // count 0 still runs the whole sequence, selecting channel 7 and passing 0 to the controller.
    for (const uint32_t count : {2u, 0u}) { // no records still select
        Rig rig;
        MultiplexedSpiBus bus(&rig.controller, &rig.multiplexer, 7);
        EXPECT_EQ(bus.transfer(records, count, &config), rig.controller.result) << "count " << count;
        EXPECT_EQ(rig.events, (Events{"mux lock", "bus lock", "select 7", "transfer " + std::to_string(count),
                                      "bus unlock", "mux unlock"}))
            << "count " << count;
        EXPECT_TRUE(rig.orderFaults.empty());
    }
}

TEST(MultiplexedSpiBus, DeviceLockHoldsBothLocksAcrossSeveralTransfers)
{
    Rig rig;
    MultiplexedSpiBus bus(&rig.controller, &rig.multiplexer, 4);
    SpiDevice device(&bus, &config);
    const uint8_t command = 0x55;
    uint8_t answer[2];
    {
        // SpiDeviceLock holds both locks for its scope; each transfer inside takes and releases
        // them again, leaving each depth at 1.
        SpiDeviceLock hold(device);
        EXPECT_EQ(rig.events, (Events{"mux lock", "bus lock"}));
        device.write8(&command, 1);
        device.writeRead8(&command, 1, answer, 2);
        EXPECT_EQ(rig.multiplexer.depth, 1) << "each transfer gave back what it took";
        EXPECT_EQ(rig.controller.depth, 1);
    }
    EXPECT_EQ(rig.multiplexer.depth, 0);
    EXPECT_EQ(rig.controller.depth, 0);
    EXPECT_EQ(rig.events.back(), "mux unlock") << "released in reverse order";
    EXPECT_EQ(rig.events[rig.events.size() - 2], "bus unlock");
    // The message is streamed only when the expectation fails, which needs a non-empty list, so
    // front() is only read when there is an entry.
    EXPECT_TRUE(rig.orderFaults.empty()) << rig.orderFaults.front();
}

} // namespace

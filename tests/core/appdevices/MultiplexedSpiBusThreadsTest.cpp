#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Bus/LinuxSpiBus.hpp"
#include "Bus/MultiplexedSpiBus.hpp"
#include "Bus/SpiDevice.hpp"
#include "SimChassisFixture.hpp"
#include "app/SpiMultiplexerDevice.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t channelA = 3; // on controller 0
constexpr uint32_t channelB = 9; // on controller 1

// A board that answers every byte with its own channel number.
class ChannelEcho : public SpiTargetModel {
public:
    explicit ChannelEcho(uint32_t channel) : channel_(static_cast<uint8_t>(channel)) {}
    void exchange(const uint8_t*, uint8_t* rx, size_t length, const SpiWireSegment&) override
    {
        std::fill(rx, rx + length, channel_);
    }

private:
    uint8_t channel_;
};

class TwoControllers : public SimChassisFixture {
protected:
    void SetUp() override
    {
        SimChassisFixture::SetUp();
        devices->routing->attach(0, channelA, std::make_shared<ChannelEcho>(channelA));
        devices->routing->attach(1, channelB, std::make_shared<ChannelEcho>(channelB));
        ASSERT_EQ(multiplexer.open("/dev/spimux"), 0);
        ASSERT_EQ(controller0.open("/dev/spidev1.0"), 0);
        ASSERT_EQ(controller1.open("/dev/spidev1.1"), 0);
    }

    SpiMultiplexerDevice multiplexer;
    LinuxSpiBus controller0;
    LinuxSpiBus controller1;
    const SpiChipSelectConfig config{nullptr, 2000000, 3};
};

TEST_F(TwoControllers, ZeroRecordsStillSelectTheChannel)
{
    MultiplexedSpiBus bus(&controller0, &multiplexer, channelA);
    EXPECT_FALSE(bus.transfer(nullptr, 0, &config).failed());
    EXPECT_EQ(devices->multiplexer->selected(), channelA);
    EXPECT_EQ(devices->spi[0]->ioctlCount(), 0u) << "the controller is not touched";
}

// Thread A holds its device over blocks of four transfers on controller 0, thread B sends
// single transfers on controller 1; both go through the one multiplexer.
TEST_F(TwoControllers, EveryMessageReachesItsOwnChannel)
{
    MultiplexedSpiBus busA(&controller0, &multiplexer, channelA);
    MultiplexedSpiBus busB(&controller1, &multiplexer, channelB);
    SpiDevice deviceA(&busA, &config);
    SpiDevice deviceB(&busB, &config);
    constexpr int rounds = 150;
    constexpr int blockLength = 4;
    std::atomic<int> wrongAnswers{0};

    std::thread threadA([&] {
        for (int round = 0; round < rounds; ++round) {
            SpiDeviceLock hold(deviceA);
            for (int k = 0; k < blockLength; ++k) {
                const uint8_t tx[3] = {'A', static_cast<uint8_t>(round), static_cast<uint8_t>(k)};
                uint8_t rx[3] = {};
                if (deviceA.transfer8(tx, rx, 3).failed() || rx[0] != channelA || rx[2] != channelA) {
                    ++wrongAnswers;
                }
            }
        }
    });
    std::thread threadB([&] {
        for (int i = 0; i < rounds * 3; ++i) {
            const uint8_t tx[2] = {'B', static_cast<uint8_t>(i)};
            uint8_t rx[2] = {};
            if (deviceB.transfer8(tx, rx, 2).failed() || rx[0] != channelB) {
                ++wrongAnswers;
            }
        }
    });
    threadA.join();
    threadB.join();
    EXPECT_EQ(wrongAnswers, 0);

    const std::vector<RoutedSpiMessage> messages = devices->routing->messages();
    ASSERT_EQ(messages.size(), static_cast<size_t>(rounds * blockLength + rounds * 3));
    int misrouted = 0;
    int brokenBlocks = 0;
    for (size_t i = 0; i < messages.size(); ++i) {
        const RoutedSpiMessage& m = messages[i];
        const bool fromA = m.tx.at(0) == 'A';
        misrouted +=
            (fromA ? m.controller == 0 && m.channel == channelA : m.controller == 1 && m.channel == channelB)
                ? 0
                : 1;
        // A held block goes out whole: nothing of thread B's between its four messages.
        if (fromA && m.tx[2] == 0) {
            for (int k = 1; k < blockLength; ++k) {
                const size_t next = i + static_cast<size_t>(k);
                if (next >= messages.size() ||
                    messages[next].tx != (Bytes{'A', m.tx[1], static_cast<uint8_t>(k)})) {
                    ++brokenBlocks;
                    break;
                }
            }
        }
    }
    EXPECT_EQ(misrouted, 0);
    EXPECT_EQ(brokenBlocks, 0);
}

// With a lock per controller only, a transfer on the other controller may re-select between a
// selection and the transfer that relies on it. The gate makes that interleaving happen on
// purpose: thread A stops right after selecting its channel until thread B's transfer is done
// (or half a second has passed, which is what happens under the one multiplexer lock, since B
// cannot select before A has finished).
class GatedMultiplexer : public MultiplexerInterface {
public:
    GatedMultiplexer(MultiplexerInterface& inner, uint32_t gateChannel)
        : inner_(inner), gateChannel_(gateChannel)
    {
    }
    void lock() override { inner_.lock(); }
    void unlock() override { inner_.unlock(); }
    void select(uint32_t channel) override
    {
        inner_.select(channel);
        if (channel != gateChannel_) {
            return;
        }
        std::unique_lock hold(mutex_);
        selected_ = true;
        changed_.notify_all();
        changed_.wait_for(hold, std::chrono::milliseconds(500), [this] { return released_; });
    }
    void waitUntilSelected()
    {
        std::unique_lock hold(mutex_);
        changed_.wait_for(hold, std::chrono::seconds(10), [this] { return selected_; });
    }
    void release()
    {
        std::lock_guard hold(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    MultiplexerInterface& inner_;
    const uint32_t gateChannel_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool selected_ = false;
    bool released_ = false;
};

// The variant the one multiplexer lock replaces: selection and transfer under the
// controller's lock alone.
class PerControllerMultiplexedSpiBus : public SpiBus {
public:
    PerControllerMultiplexedSpiBus(SpiBus* bus, MultiplexerInterface* multiplexer, uint32_t channel)
        : bus_(bus), multiplexer_(multiplexer), channel_(channel)
    {
    }
    void lock() override { bus_->lock(); }
    void unlock() override { bus_->unlock(); }
    ErrorCode transfer(const SpiTransferRecord* records, uint32_t count,
                       const SpiChipSelectConfig* config) override
    {
        lock();
        multiplexer_->select(channel_);
        const ErrorCode result = bus_->transfer(records, count, config);
        unlock();
        return result;
    }

private:
    SpiBus* bus_;
    MultiplexerInterface* multiplexer_;
    uint32_t channel_;
};

enum class Locking { OneMultiplexerLock, PerController };

class InterleavedSelection : public TwoControllers, public ::testing::WithParamInterface<Locking> {
protected:
    std::unique_ptr<SpiBus> makeBus(SpiBus* controller, MultiplexerInterface* gated, uint32_t channel)
    {
        if (GetParam() == Locking::PerController) {
            return std::make_unique<PerControllerMultiplexedSpiBus>(controller, gated, channel);
        }
        return std::make_unique<MultiplexedSpiBus>(controller, gated, channel);
    }
};

TEST_P(InterleavedSelection, OtherControllerCannotReselectBeforeTheTransfer)
{
    GatedMultiplexer gated(multiplexer, channelA);
    const std::unique_ptr<SpiBus> busA = makeBus(&controller0, &gated, channelA);
    const std::unique_ptr<SpiBus> busB = makeBus(&controller1, &gated, channelB);
    SpiDevice deviceA(busA.get(), &config);
    SpiDevice deviceB(busB.get(), &config);
    const uint8_t tx = 0;
    uint8_t answerA = 0;
    uint8_t answerB = 0;

    std::thread threadA([&] { deviceA.transfer8(&tx, &answerA, 1); });
    gated.waitUntilSelected();
    deviceB.transfer8(&tx, &answerB, 1);
    gated.release();
    threadA.join();

    EXPECT_EQ(answerA, channelA);
    EXPECT_EQ(answerB, channelB);
}

INSTANTIATE_TEST_SUITE_P(OneMultiplexerLock, InterleavedSelection,
                         ::testing::Values(Locking::OneMultiplexerLock));
// Fails when run (--gtest_also_run_disabled_tests): thread A's byte reaches channel 9 on
// controller 0, where no board sits, and reads 0xFF.
INSTANTIATE_TEST_SUITE_P(DISABLED_PerControllerLocks, InterleavedSelection,
                         ::testing::Values(Locking::PerController));

} // namespace

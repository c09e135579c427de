// The threads that meet on one VIDEO crosspoint: protocol workers switching, the I/O thread
// reporting port status and republishing input configurations, the timer thread polling the
// chips. Run under ThreadSanitizer as well (CTest label "tsan"): the assertions check results, the sanitizer
// checks the locking.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "CrosspointFixture.hpp"
#include "Lock/ScopedLock.hpp"
#include "RecordingRoom.hpp"

namespace {

using Op = PhysicalCrosspointOperation;

constexpr int kBatches = 300;

class CrosspointConcurrency : public VideoCrosspointTest {
protected:
    void SetUp() override
    {
        VideoCrosspointTest::SetUp();
        delay.milliseconds = 0;
        room = std::make_unique<RecordingRoom>(video);
        for (uint16_t n = 1; n <= 8; ++n) {
            room->map(in(n));
            room->map(out(n));
        }
    }
    void TearDown() override
    {
        room.reset();
        VideoCrosspointTest::TearDown();
    }

    // A worker's switch of every output, as the room commands do it.
    void switchAll(int round)
    {
        ScopedLock hold(PhysicalCrosspointManager::crosspointLock);
        PhysicalCrosspointOperationList batch;
        for (uint16_t output = 1; output <= 8; ++output) {
            batch.emplace_back(Op::DisconnectAllSrc, out(output));
            batch.emplace_back(Op::Connect, in(static_cast<uint16_t>((output + round) % 8 + 1)), out(output));
        }
        batch.emplace_back(Op::SourceMute, in(static_cast<uint16_t>(round % 8 + 1)), nullptr, round % 2 == 0);
        EXPECT_EQ(0u, crosspoint->execute(batch));
        EXPECT_EQ(0u, firstFailedResult(batch));
    }

    std::unique_ptr<RecordingRoom> room;
};

TEST_F(CrosspointConcurrency, SwitchingStatusReportsRefreshAndPropagationInterleaveSafely)
{
    std::atomic<bool> running{true};
    std::atomic<uint32_t> statusSeen{0};

    std::thread worker([&] {
        for (int round = 0; round < kBatches; ++round) {
            switchAll(round);
            // What the status texts read while the I/O thread writes.
            for (uint16_t n = 1; n <= 8; ++n) {
                statusSeen +=
                    in(n)->getPortStatus().getEffectiveStatus() + out(n)->getPortStatus().getGuiStatus();
            }
        }
        running = false;
    });
    std::thread io([&] {
        uint16_t word = 0;
        while (running) {
            for (uint16_t n = 1; n <= 8; ++n) {
                in(n)->setStatus(static_cast<uint16_t>(0xA0 | (word & 0xF)));
                out(n)->setGuiStatus(word);
                video->propagatePortConfig(PortDirection::Input, n);
            }
            ++word;
        }
    });
    std::thread timer([&] {
        bool signal = false;
        while (running) {
            for (uint32_t n = 1; n <= 8; ++n) {
                hardware.setInputState(n, signal);
            }
            signal = !signal;
            video->refreshPortStatus(true);
        }
    });
    worker.join();
    io.join();
    timer.join();

    // Every output ends with exactly the source of the last round.
    for (uint16_t output = 1; output <= 8; ++output) {
        const auto sources = crosspoint->getSourcesOf(out(output));
        ASSERT_EQ(1u, sources.size());
        EXPECT_EQ((output + kBatches - 1) % 8 + 1, sources.front()->getNumber());
    }
    EXPECT_EQ(8u, crosspoint->getConnectionCount());
    EXPECT_GT(statusSeen.load(), 0u);
}

} // namespace

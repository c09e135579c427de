// The VIDEO layer's update: preparations of the affected outputs, one switch delay per batch,
// configurations handed from sources to outputs, the chips switched and committed once.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "CrosspointFixture.hpp"
#include "RecordingRoom.hpp"
#include "TempRoot.hpp"
#include "crosspoint/CpuRedundancyHandlerInterface.hpp"
#include "crosspoint/CrosspointStateImage.hpp"

namespace {

using Op = PhysicalCrosspointOperation;

// Takes VideoCrosspointTest as it stands; connect, run, in, out, journal, delay, hardware and the
// port fakes all come from that fixture.
class VideoSwitching : public VideoCrosspointTest {};

TEST_F(VideoSwitching, OrdinarySwitchIsOnePreparedConnect)
{
    // I1 already feeds O1, so the batch below moves O1 from I1 to I3.
    connect(1, 1);
    ASSERT_EQ(0u, run({{Op::Disconnect, in(1), out(1)}, {Op::Connect, in(3), out(1)}}));
    // The disconnect of I1 leaves no entry of its own. O1 is prepared, the update sleeps once, O1
    // takes I3's configuration before the chip connect, and a single commit closes the update.
    EXPECT_EQ((Journal{"prepare O1", "sleep 210000", "config O1 <- I3", "connect 3 1", "commit"}),
              journal.entries());
}

TEST_F(VideoSwitching, BatchOfFiveOutputsWaitsOnce)
{
    PhysicalCrosspointOperationList batch;
    // Output n gets input 6 - n, so O1 takes I5 and O5 takes I1. Each output is first cleared of
    // all its sources.
    for (uint16_t output = 1; output <= 5; ++output) {
        batch.emplace_back(Op::DisconnectAllSrc, out(output));
        batch.emplace_back(Op::Connect, in(6 - output), out(output));
    }
    ASSERT_EQ(0u, run(std::move(batch)));
    // All five preparations come before the single sleep. Each output then gets its configuration
    // and its chip connect in batch order, and one commit ends the batch.
    EXPECT_EQ((Journal{"prepare O1", "prepare O2", "prepare O3", "prepare O4", "prepare O5", "sleep 210000",
                       "config O1 <- I5", "connect 5 1", "config O2 <- I4", "connect 4 2", "config O3 <- I3",
                       "connect 3 3", "config O4 <- I2", "connect 2 4", "config O5 <- I1", "connect 1 5",
                       "commit"}),
              journal.entries());
}

TEST_F(VideoSwitching, OutputSwitchedTwiceInOneBatchIsPreparedOnce)
{
    // O1 is connected, cleared and connected again within one batch.
    ASSERT_EQ(
        0u,
        run({{Op::Connect, in(1), out(1)}, {Op::DisconnectAllSrc, out(1)}, {Op::Connect, in(2), out(1)}}));
    // Only the last state of O1 is switched: one preparation, and the I1 connect never reaches the
    // chips.
    EXPECT_EQ((Journal{"prepare O1", "sleep 210000", "config O1 <- I2", "connect 2 1", "commit"}),
              journal.entries());
    // The model agrees with the chips: I2 is O1's only source.
    EXPECT_EQ(std::vector<std::string>{"I2"}, sourcesOf(1));
}

TEST_F(VideoSwitching, DisconnectAfterConnectInOneUpdateKeepsTheConnect)
{
    // The same pair is connected and disconnected in one update.
    ASSERT_EQ(0u, run({{Op::Connect, in(1), out(1)}, {Op::Disconnect, in(1), out(1)}}));
    // The connect stays and is switched as a plain connect, with no disconnect entry.
    EXPECT_EQ((Journal{"prepare O1", "sleep 210000", "config O1 <- I1", "connect 1 1", "commit"}),
              journal.entries());
}

TEST_F(VideoSwitching, DisconnectAloneClearsTheConfiguration)
{
    // I4 feeds O2 before the update.
    connect(4, 2);
    ASSERT_EQ(0u, run({{Op::DisconnectAllSrc, out(2)}}));
    // With no new source, O2's configuration becomes none and the chips get a disconnect on output
    // 2 before the commit.
    EXPECT_EQ((Journal{"prepare O2", "sleep 210000", "config O2 <- none", "disconnect 0 2", "commit"}),
              journal.entries());
}

TEST_F(VideoSwitching, UpdateWithoutSwitchesStillWaitsOnce)
{
    crosspoint->setPortMuteInterface(&portMute);
    ASSERT_EQ(0u, run({{Op::SourceLock, in(1)}}));
    ASSERT_EQ(0u, run({{Op::DestinationMute, out(1)}}));
    // Neither update prepares, configures or commits, yet each one still sleeps once. The lock
    // leaves only its sleep; the mute leaves its entry and then the sleep.
    EXPECT_EQ((Journal{"sleep 210000", "mute destination O1 on", "sleep 210000"}), journal.entries());
}

TEST_F(VideoSwitching, NoWaitSourceAndZeroDelaySleepNot)
{
    // Zero delay and no wait-time getter together: the connect below is switched without any sleep
    // entry.
    delay.milliseconds = 0;
    connect(1, 1);
    video->setSwitchWaitTimeGetter(nullptr);
    ASSERT_EQ(0u, run({{Op::Connect, in(1), out(2)}}));
    EXPECT_EQ((Journal{"prepare O2", "config O2 <- I1", "connect 1 2", "commit"}), journal.entries());
}

TEST_F(VideoSwitching, WithoutPortConfigInterfaceOnlyTheChipsSwitch)
{
    // The member is static, so every VideoLayer loses its port configuration interface here.
    VideoLayer::portConfigInterface = nullptr;
    ASSERT_EQ(0u, run({{Op::Connect, in(1), out(2)}, {Op::Connect, in(1), out(3)}}));
    // Without the interface there is no preparation or configuration entry. Two chip connects and
    // one commit remain.
    EXPECT_EQ((Journal{"connect 1 2", "connect 1 3", "commit"}), journal.entries());
}

// A handler that asks every update to be suppressed.
class SuppressAll : public CpuRedundancyHandlerInterface {
public:
    bool isSwitchingSuppressed() override { return true; }
};

TEST_F(VideoSwitching, SuppressedOrHardwareLessUpdatesDriveNothingButKeepTheModel)
{
    SuppressAll suppress;
    // A second layer and an 8 by 8 crosspoint, built around the suppressing handler but recording
    // into the fixture's hardware and journal.
    auto layer = std::make_unique<VideoLayer>(&suppress, nullptr);
    layer->setHardware(&hardware);
    layer->setSleepFunction(recordingSleep(journal));
    PhysicalCrosspoint suppressed(std::move(layer), 8, 8);
    PhysicalCrosspointOperationList batch{{Op::Connect, suppressed.getPort(PortDirection::Input, 1, 0),
                                           suppressed.getPort(PortDirection::Output, 1, 0)}};
    // The suppressed update still succeeds, and the connection is kept in the model.
    ASSERT_EQ(0u, suppressed.execute(batch));
    EXPECT_EQ(1u, suppressed.getConnectionCount());

    // Second case: the fixture's own layer without hardware.
    video->setHardware(nullptr);
    ASSERT_EQ(0u, run({{Op::Connect, in(1), out(1)}}));
    EXPECT_EQ(1u, crosspoint->getConnectionCount());
    // Both updates left the shared journal empty: no sleep, preparation, switch or commit.
    EXPECT_EQ(Journal{}, journal.entries());
}

// Chips whose commit asks for the state file, as the 8x8 frame's do.
class SavingChips : public FakeCrosspointHardware {
public:
    using FakeCrosspointHardware::FakeCrosspointHardware;
    // Commits the fake chips first and then asks the crosspoint to save, so the save happens
    // inside the update's commit.
    void commit() override
    {
        FakeCrosspointHardware::commit();
        crosspoint->saveState();
    }
    // Must be set before the first commit, because commit calls saveState through it.
    PhysicalCrosspoint* crosspoint = nullptr;
};

// The save asked for at the commit, inside the update, writes the switch that the update has
// just made: nothing is left for the timer, so a crash right after the answer loses nothing.
TEST_F(VideoSwitching, ASaveAtTheCommitWritesTheSwitchJustMade)
{
    // The state file lives under a temporary root; makeParent creates its directory there first.
    TempRoot root;
    const char* const file = "/root/ramfs/xp.0.dat";
    root.makeParent(file);
    ASSERT_TRUE(crosspoint->openStateFile(true, file));
    // Writes the current state once, so the crosspoint starts clean and any dirt after this comes
    // from the update.
    crosspoint->saveState();
    ASSERT_FALSE(crosspoint->isDirty());
    // 8 by 8 recording chips that save at each commit, swapped in for the fixture's hardware.
    SavingChips chips(journal, 8, 8);
    chips.crosspoint = crosspoint.get();
    video->setHardware(&chips);

    ASSERT_EQ(0u, run({{Op::Connect, in(3), out(2)}}));
    // Not dirty right after run returns, so the save at the commit already covered the new
    // connect.
    EXPECT_FALSE(crosspoint->isDirty()) << "written at the commit";
    std::ifstream stored(root.hostPath(file), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(stored),
                                     std::istreambuf_iterator<char>()};
    // The decoder is sized by the layer's maximum sources per destination, taking only its low
    // byte.
    CrosspointStateImage image(static_cast<uint8_t>(crosspoint->getLayer()->getMaxSrcToDst() & 0xFF), 512);
    ASSERT_TRUE(image.decode(bytes));
    // Slot 0 of O2 holds I3's id: the file already has the switch just made.
    EXPECT_EQ(image.getSlot(out(2)->getId(), 0), in(3)->getId());
    // Restores the fixture's hardware and closes the state file, so the rest of the test body runs
    // without either.
    video->setHardware(&hardware);
    crosspoint->openStateFile(false);
}

TEST_F(VideoSwitching, DefaultHandlerNeverSuppresses)
{
    // The base handler, used without a subclass.
    CpuRedundancyHandlerInterface handler;
    auto layer = std::make_unique<VideoLayer>(&handler, nullptr);
    layer->setHardware(&hardware);
    // A 2 by 2 crosspoint; this layer is given no sleep function and no wait-time source.
    PhysicalCrosspoint normal(std::move(layer), 2, 2);
    PhysicalCrosspointOperationList batch{{Op::Connect, normal.getPort(PortDirection::Input, 2, 0),
                                           normal.getPort(PortDirection::Output, 1, 0)}};
    ASSERT_EQ(0u, normal.execute(batch));
    // No wait source: no delay, no sleep.
    EXPECT_EQ((Journal{"prepare O1", "config O1 <- I2", "connect 2 1", "commit"}), journal.entries());
}

TEST_F(VideoSwitching, PropagatePortConfigReachesEveryFedOutput)
{
    // I2 feeds O1 and O4.
    connect(2, 1);
    connect(2, 4);
    const int readsBefore = portConfig.reads;
    video->propagatePortConfig(PortDirection::Input, 2);
    EXPECT_EQ((Journal{"config O1 <- I2", "config O4 <- I2"}), journal.entries());
    // Each fed output reads the input's configuration once: two outputs, two reads.
    EXPECT_EQ(readsBefore + 2, portConfig.reads);

    journal.clear();
    video->propagatePortConfig(PortDirection::Input, 3);  // feeds nothing
    video->propagatePortConfig(PortDirection::Input, 99); // no such port
    EXPECT_EQ(Journal{}, journal.entries());
    // Without the interface, even an input that feeds outputs propagates nothing.
    VideoLayer::portConfigInterface = nullptr;
    video->propagatePortConfig(PortDirection::Input, 2);
    EXPECT_EQ(Journal{}, journal.entries());
}

// Signal-present flags from the chips' input states.
class PortStatusRefresh : public VideoCrosspointTest {
protected:
    void SetUp() override
    {
        VideoCrosspointTest::SetUp();
        // The room records notifications for I1, O1 and O2. Both outputs are fed by I1.
        room = std::make_unique<RecordingRoom>(video);
        room->map(in(1));
        room->map(out(1));
        room->map(out(2));
        connect(1, 1);
        connect(1, 2);
        // Reported words without signal bits, so the chips' flag shows in the effective status.
        for (PhysicalPort* port : {in(1), out(1), out(2)}) {
            port->setStatus(0x0030);
        }
        // Drops setup's own notifications and HDCP calls, so each test counts from zero.
        room->xp.clear();
        hdcp.calls = 0;
    }
    void TearDown() override
    {
        // The room was built on the fixture's video layer, so it is dropped before the base
        // fixture tears down.
        room.reset();
        VideoCrosspointTest::TearDown();
    }

    std::unique_ptr<RecordingRoom> room;
};

TEST_F(PortStatusRefresh, PollFollowsTheChipsAndNotifiesOnChangeOnly)
{
    // The chip reports a signal on input 1, which feeds O1 and O2.
    hardware.setInputState(1, true);
    EXPECT_EQ(0, video->refreshPortStatus(true));
    EXPECT_TRUE(in(1)->getPortStatus().isInputActive());
    EXPECT_TRUE(out(1)->getPortStatus().isInputActive());
    EXPECT_TRUE(out(2)->getPortStatus().isInputActive());
    EXPECT_FALSE(out(3)->getPortStatus().isInputActive());
    // I1, then O1 and O2: each once.
    const Journal round{"SourcePortStatus", "DestinationPortStatus", "endUpdate"};
    // Three rounds of three calls, nine in all, with one HDCP call for the whole poll.
    EXPECT_EQ(round.size() * 3, room->xp.calls().size());
    EXPECT_EQ(1, hdcp.calls);

    room->xp.clear();
    EXPECT_EQ(0, video->refreshPortStatus(true)); // nothing changed on the chips
    EXPECT_EQ(Journal{}, room->xp.calls());
    EXPECT_EQ(1, hdcp.calls);

    hardware.setInputState(1, false);
    // Losing the signal notifies the same three ports again.
    video->refreshPortStatus(true);
    EXPECT_FALSE(in(1)->getPortStatus().isInputActive());
    EXPECT_FALSE(out(2)->getPortStatus().isInputActive());
    EXPECT_EQ(round.size() * 3, room->xp.calls().size());
}

TEST_F(PortStatusRefresh, ReportedSignalBitsHideTheChipsFlag)
{
    in(1)->setStatus(0x00AA); // the board reports: no signal
    room->xp.clear();
    hdcp.calls = 0;
    hardware.setInputState(1, true);
    // The chip now reports a signal on input 1.
    video->refreshPortStatus(true);
    // The flag follows the chip, but I1's effective status stays 0xAA: nothing to recompute.
    EXPECT_TRUE(in(1)->getPortStatus().isInputActive());
    // O1 stays inactive: I1's effective status is unchanged, so the outputs are not recomputed.
    EXPECT_FALSE(out(1)->getPortStatus().isInputActive());
    EXPECT_EQ(Journal{}, room->xp.calls());
    // No notification and no HDCP call.
    EXPECT_EQ(0, hdcp.calls);
}

TEST_F(PortStatusRefresh, MutedOutputLosesItsFlagAtTheNextRecompute)
{
    hardware.setInputState(1, true);
    video->refreshPortStatus(true);
    crosspoint->setPortMuteInterface(&portMute);
    // O2 is muted through the port mute interface.
    ASSERT_EQ(0u, run({{Op::DestinationMute, out(2)}}));
    // A mute through the boards switches nothing: no commit, no recompute yet.
    EXPECT_TRUE(out(2)->getPortStatus().isInputActive());
    video->refreshPortStatus(true); // no input changed: outputs left as they are
    EXPECT_TRUE(out(2)->getPortStatus().isInputActive());
    ASSERT_EQ(0u, run({{Op::Connect, in(2), out(3)}})); // a commit recomputes every output
    // O2 loses its flag as muted, while O1, still fed by the active I1, keeps it.
    EXPECT_FALSE(out(2)->getPortStatus().isInputActive());
    EXPECT_TRUE(out(1)->getPortStatus().isInputActive());
}

TEST_F(PortStatusRefresh, CommitRecomputesTheOutputs)
{
    // Only input 2 has a signal; O1 is fed by I1 and stays inactive.
    hardware.setInputState(2, true);
    video->refreshPortStatus(true);
    EXPECT_FALSE(out(1)->getPortStatus().isInputActive());
    // Moving O1 to I2 and committing gives O1 the flag without a poll.
    ASSERT_EQ(0u, run({{Op::DisconnectAllSrc, out(1)}, {Op::Connect, in(2), out(1)}}));
    EXPECT_TRUE(out(1)->getPortStatus().isInputActive());
}

} // namespace

/*
 * Checks how a PhysicalCrosspoint lays out its ports and matrices for each layer type, and how it
 * executes batches of PhysicalCrosspointOperation. Most tests build on the VideoCrosspointTest
 * fixture, using its helpers in(n), out(n), connect, run, results and sourcesOf. The fixture's
 * journal records the chip and port-config calls in the order the crosspoint makes them, and its
 * log records log lines. RecordingRoom instances map ports and record the change and XP-status
 * calls they receive, so tests can assert which rooms were notified. The FPGA tests build their
 * own crosspoints to show which layers mirror connections and locks.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CrosspointFixture.hpp"
#include "RecordingRoom.hpp"
#include "crosspoint/FPGALayer.hpp"

namespace {

using Op = PhysicalCrosspointOperation;
using Codes = std::vector<Qx3ErrorCode>;

TEST(PhysicalCrosspointShape, PortsAndMatricesFollowTheLayout)
{
    // A video crosspoint with 4 inputs and 6 outputs has an output matrix only; Input, Vcp and an
    // out-of-range direction all give a null matrix.
    PhysicalCrosspoint video(std::make_unique<VideoLayer>(nullptr, nullptr), 4, 6);
    EXPECT_EQ(nullptr, video.getMatrix(PortDirection::Input));
    EXPECT_EQ(nullptr, video.getMatrix(PortDirection::Vcp));
    EXPECT_EQ(nullptr, video.getMatrix(static_cast<PortDirection>(3)));
    ASSERT_NE(nullptr, video.getMatrix(PortDirection::Output));
    EXPECT_EQ(6, video.getMatrix(PortDirection::Output)->size());
    // By the encoding in PortTest, 0x0104 is input 4 with sub-index 0, so 0x0105 is past the 4
    // inputs; 0x0000 and 0x00A1 fall outside the valid numbers.
    EXPECT_EQ(nullptr, video.getPortById(0x0000));
    EXPECT_EQ(nullptr, video.getPortById(0x00A1));
    EXPECT_EQ(nullptr, video.getPortById(0x0105));
    EXPECT_STREQ("I4", video.getPortById(0x0104)->getName());
    EXPECT_EQ(video.getLayer(), video.getPortById(0x0104)->getLayer());

    // Sub-index 0 ports by number, then sub-index 1 ports by number.
    PhysicalCrosspoint ir(std::make_unique<InfraLayer>(), 2, 2);
    std::vector<std::string> names;
    for (const auto& entry : *ir.getMatrix(PortDirection::Output)) {
        names.emplace_back(entry.vertex->getName());
    }
    EXPECT_EQ((std::vector<std::string>{"O1", "O2", "O1.2", "O2.2"}), names);
    // The Vcp matrix holds 32 entries whatever the frame size, and the input matrix holds 2 inputs
    // times 2 sub-indices, which is 4.
    EXPECT_EQ(32, ir.getMatrix(PortDirection::Vcp)->size());
    EXPECT_EQ(4, ir.getMatrix(PortDirection::Input)->size());
}

TEST(PhysicalCrosspointShape, PortNumbersStopAtTheLargestId)
{
    // Asking for 200 inputs is capped at 160, so I160 exists and I161 does not.
    PhysicalCrosspoint video(std::make_unique<VideoLayer>(nullptr, nullptr), 200, 1);
    EXPECT_EQ(160, video.getInputCount());
    EXPECT_NE(nullptr, video.getPort(PortDirection::Input, 160, 0));
    EXPECT_EQ(nullptr, video.getPort(PortDirection::Input, 161, 0));
}

class VideoOperations : public VideoCrosspointTest {};

TEST_F(VideoOperations, SecondSourceOfAnOutputIsRefused)
{
    // O1 already has I1, so a second source is refused with code 3 and the model keeps I1.
    connect(1, 1);
    EXPECT_EQ(3u, run({{Op::Connect, in(2), out(1)}}));
    EXPECT_EQ(std::vector<std::string>{"I1"}, sourcesOf(1));
    // The room's switch: disconnect all sources first, then connect.
    EXPECT_EQ(0u, run({{Op::DisconnectAllSrc, out(1)}, {Op::Connect, in(2), out(1)}}));
    EXPECT_EQ(std::vector<std::string>{"I2"}, sourcesOf(1));
}

TEST_F(VideoOperations, OneInputFeedsManyOutputs)
{
    // A single input may feed several outputs; each edge counts once, giving 3.
    EXPECT_EQ(
        0u, run({{Op::Connect, in(1), out(1)}, {Op::Connect, in(1), out(2)}, {Op::Connect, in(1), out(8)}}));
    EXPECT_EQ(3u, crosspoint->getConnectionCount());
    std::vector<std::string> fed;
    // getDestinationsOf lists the outputs in port order, not in the order they were connected.
    for (const PhysicalPort* port : crosspoint->getDestinationsOf(in(1))) {
        fed.emplace_back(port->getName());
    }
    EXPECT_EQ((std::vector<std::string>{"O1", "O2", "O8"}), fed);
}

// One parameterized case: the operation type, which port to use and the code that run should
// return.
struct ResultCase {
    const char* label;
    Op::Type type;
    bool toInput; // second port (or the port itself) an input
    Qx3ErrorCode expected;
};

class VideoResults : public VideoCrosspointTest, public ::testing::WithParamInterface<ResultCase> {};

// Each operation against I1 -> O1 connected and nothing locked.
TEST_P(VideoResults, AnswerTheirCode)
{
    connect(1, 1);
    // toInput picks in(2) as the target; otherwise out(1), which is the output fed by I1.
    PhysicalPort* port = GetParam().toInput ? in(2) : out(1);
    // Connect and Disconnect take in(3) as first port and the chosen port as second; single-port
    // operations get the chosen port alone. For example, DisconnectMissingEdge runs Disconnect(I3,
    // O1), and that edge does not exist.
    const bool pair = GetParam().type == Op::Connect || GetParam().type == Op::Disconnect;
    EXPECT_EQ(GetParam().expected, run({{GetParam().type, pair ? in(3) : port, pair ? port : nullptr}}));
}

// The lambda turns each case's label into the generated test name.
INSTANTIATE_TEST_SUITE_P(
    Codes, VideoResults,
    ::testing::Values(ResultCase{"ConnectToAnInput", Op::Connect, true, 6},
                      ResultCase{"DisconnectMissingEdge", Op::Disconnect, false, 3},
                      ResultCase{"DisconnectFromAnInput", Op::Disconnect, true, 6},
                      ResultCase{"DisconnectAllSrcOfAnInput", Op::DisconnectAllSrc, true, 0},
                      ResultCase{"MuteOutput", Op::DestinationMute, false, 0},
                      ResultCase{"LockInput", Op::SourceLock, true, 0},
                      ResultCase{"UnknownType", Op::Invalid_Value, false, 10},
                      ResultCase{"OutOfRangeType", static_cast<Op::Type>(42), false, 10}),
    [](const ::testing::TestParamInfo<ResultCase>& testInfo) { return std::string(testInfo.param.label); });

TEST_F(VideoOperations, LocksGuardTheirRole)
{
    // Sets up I1 -> O2 before the locks, so the Disconnect and DisconnectAllSrc checks below have
    // an edge to act on.
    connect(1, 2);
    ASSERT_EQ(0u, run({{Op::SourceLock, in(1)}, {Op::DestinationLock, out(1)}}));
    // On VIDEO a source lock does not also set the destination lock.
    EXPECT_TRUE(in(1)->isLocked(PortRole::Source));
    EXPECT_FALSE(in(1)->isLocked(PortRole::Destination)); // VIDEO is not bidirectional

    // Operations that would change a source-locked I1 return 6; operations on the
    // destination-locked O1 return 7.
    EXPECT_EQ(6u, run({{Op::Connect, in(1), out(3)}}));
    EXPECT_EQ(6u, run({{Op::Disconnect, in(1), out(2)}}));
    EXPECT_EQ(7u, run({{Op::DisconnectAllSrc, out(1)}}));
    EXPECT_EQ(7u, run({{Op::DestinationMute, out(1)}}));
    EXPECT_EQ(7u, run({{Op::DisconnectAllDst, in(1)}}));
    // A port locked only as source still takes a destination mute.
    EXPECT_EQ(0u, run({{Op::DestinationMute, in(1)}}));
    // The sources locked as source stay connected through a DisconnectAllSrc.
    EXPECT_EQ(0u, run({{Op::DisconnectAllSrc, out(2)}}));
    EXPECT_EQ(std::vector<std::string>{"I1"}, sourcesOf(2));

    // Passing false as the fourth field undoes the lock, and DisconnectAllSrc then removes I1 from
    // O2.
    EXPECT_EQ(0u, run({{Op::SourceLock, in(1), nullptr, false}, {Op::DisconnectAllSrc, out(2)}}));
    EXPECT_EQ(std::vector<std::string>{}, sourcesOf(2));
}

TEST_F(VideoOperations, MuteWithoutBoardMutesTakesTheConnectionOutOfTheChips)
{
    // Without a port-mute interface, a destination mute keeps the model edge but removes the
    // connection from the chips, bracketed by prepare and commit.
    connect(3, 1);
    ASSERT_EQ(0u, run({{Op::DestinationMute, out(1)}}));
    EXPECT_EQ(std::vector<std::string>{"I3"}, sourcesOf(1)); // the model keeps the edge
    EXPECT_EQ((Journal{"prepare O1", "sleep 210000", "config O1 <- none", "disconnect 0 1", "commit"}),
              journal.entries());
    journal.clear();
    // A mute on an already-muted output changes nothing in the chips; the journal holds only the
    // sleep.
    ASSERT_EQ(0u, run({{Op::DestinationMute, out(1)}})); // already muted: no switch
    EXPECT_EQ((Journal{"sleep 210000"}), journal.entries());
    journal.clear();

    // Muting the source as well, then unmuting the output: still muted by the source.
    ASSERT_EQ(0u, run({{Op::SourceMute, in(3)}, {Op::DestinationMute, out(1), nullptr, false}}));
    EXPECT_EQ((Journal{"sleep 210000"}), journal.entries());
    journal.clear();
    // Once both mutes are gone, I3 -> O1 goes back into the chips.
    ASSERT_EQ(0u, run({{Op::SourceMute, in(3), nullptr, false}}));
    EXPECT_EQ((Journal{"prepare O1", "sleep 210000", "config O1 <- I3", "connect 3 1", "commit"}),
              journal.entries());
}

TEST_F(VideoOperations, MuteWithBoardMutesLeavesTheChipsAlone)
{
    // With a port-mute interface, mutes are sent to it and the chip connections stay as they are.
    crosspoint->setPortMuteInterface(&portMute);
    ASSERT_TRUE(crosspoint->hasPortMuteInterface());
    connect(3, 1);
    ASSERT_EQ(0u, run({{Op::DestinationMute, out(1)}, {Op::SourceMute, in(3)}}));
    EXPECT_EQ((Journal{"mute destination O1 on", "mute source I3 on", "sleep 210000"}), journal.entries());
    journal.clear();
    // A muted connection is still switched in the chips: the boards mute it.
    ASSERT_EQ(0u, run({{Op::Connect, in(3), out(2)}}));
    EXPECT_EQ((Journal{"prepare O2", "sleep 210000", "config O2 <- I3", "connect 3 2", "commit"}),
              journal.entries());
}

TEST_F(VideoOperations, MutedConnectionWithoutBoardMutesIsNotSwitched)
{
    // O4 is muted before any source is connected to it.
    ASSERT_EQ(0u, run({{Op::DestinationMute, out(4)}}));
    journal.clear();
    // The connection is recorded in the model, but without board mutes the muted output is not
    // switched; the journal shows only the sleep.
    ASSERT_EQ(0u, run({{Op::Connect, in(2), out(4)}}));
    EXPECT_EQ(Journal{"sleep 210000"}, journal.entries());
    EXPECT_EQ(std::vector<std::string>{"I2"}, sourcesOf(4));
}

TEST_F(VideoOperations, BatchAnswersItsLastResultAndKeepsEveryFailureInItsResultWithoutALogLine)
{
    // execute returns the result of the last operation: here Disconnect succeeds with 0 even
    // though the preceding Connect failed with 3.
    connect(1, 1);
    EXPECT_EQ(0u, run({{Op::Connect, in(2), out(1)}, {Op::Disconnect, in(1), out(1)}}));
    EXPECT_EQ((Codes{3, 0}), results());
    // firstFailedResult keeps the 3 from the batch; after a batch with no failure it gives 0. No
    // log line is written either way.
    EXPECT_EQ(3u, firstFailedResult(last));

    EXPECT_EQ(0u, run({{Op::Connect, in(1), out(1)}}));
    EXPECT_EQ(0u, firstFailedResult(last));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(VideoOperations, FailedOperationDoesNotStopTheBatch)
{
    EXPECT_EQ(
        0u, run({{Op::Connect, in(1), out(1)}, {Op::Connect, in(9), out(1)}, {Op::Connect, in(2), out(2)}}));
    EXPECT_EQ((Codes{0, 10, 0}), results()); // I9 does not exist on an 8x8 frame
    // The journal shows every prepare first, then one sleep, then each config/connect pair, and a
    // single commit for the whole batch.
    EXPECT_EQ((Journal{"prepare O1", "prepare O2", "sleep 210000", "config O1 <- I1", "connect 1 1",
                       "config O2 <- I2", "connect 2 2", "commit"}),
              journal.entries());
}

TEST_F(VideoOperations, ForeignPortsAreRefused)
{
    // A port taken from another crosspoint is refused with 10, and so is a null port; nothing is
    // connected.
    PhysicalCrosspoint other(std::make_unique<VideoLayer>(nullptr, nullptr), 8, 8);
    PhysicalPort* foreign = other.getPort(PortDirection::Input, 1, 0);
    EXPECT_EQ(10u, run({{Op::Connect, foreign, out(1)}}));
    EXPECT_EQ(10u, run({{Op::DestinationMute, nullptr}}));
    EXPECT_EQ(0u, crosspoint->getConnectionCount());
    // VIDEO inputs have no matrix, so I1 has 0 free source slots, while an output has 1.
    EXPECT_EQ(0u, crosspoint->getFreeSourceSlots(in(1))); // inputs have no matrix on VIDEO
    EXPECT_EQ(1u, crosspoint->getFreeSourceSlots(out(1)));
}

TEST_F(VideoOperations, EmptyBatchDoesNothing)
{
    PhysicalCrosspointOperationList none;
    EXPECT_EQ(0u, crosspoint->execute(none));
    EXPECT_EQ(Journal{}, journal.entries());
}

TEST_F(VideoOperations, RemoveAllConnectionsRespectsLocks)
{
    connect(1, 1);
    connect(2, 2);
    connect(2, 3);
    // Locking O2 as destination keeps I2 -> O2 through removeAllConnections; I1 -> O1 and I2 -> O3
    // are removed.
    ASSERT_EQ(0u, run({{Op::DestinationLock, out(2)}}));
    crosspoint->removeAllConnections();
    EXPECT_EQ(1u, crosspoint->getConnectionCount());
    EXPECT_EQ(std::vector<std::string>{"I2"}, sourcesOf(2));
    const auto lines = log.lines();
    ASSERT_GE(lines.size(), 2u);
    // The first and last log lines bracket the removal, and name the layer.
    EXPECT_EQ((RecordingLog::Line{1, "CPU-XP", 0, "Removing all connections on VIDEO layer"}), lines.front());
    EXPECT_EQ((RecordingLog::Line{1, "CPU-XP", 0, "Removal finished."}), lines.back());
}

// Rooms hear of connection changes between the ports they show and refresh their XP texts.
class RoomNotifications : public VideoCrosspointTest {
protected:
    // room shows I1, O1 and O2; other shows I1 and O5. That makes I1 -> O1 visible only to room,
    // I1 -> O5 only to other, and I2 -> O2 to neither, since no room maps I2.
    void SetUp() override
    {
        VideoCrosspointTest::SetUp();
        room = std::make_unique<RecordingRoom>(video);
        other = std::make_unique<RecordingRoom>(video);
        room->map(in(1));
        room->map(out(1));
        room->map(out(2));
        other->map(in(1));
        other->map(out(5));
    }
    void TearDown() override
    {
        // The rooms are reset before the base TearDown.
        room.reset();
        other.reset();
        VideoCrosspointTest::TearDown();
    }

    std::unique_ptr<RecordingRoom> room;
    std::unique_ptr<RecordingRoom> other;
};

TEST_F(RoomNotifications, ConnectionChangesReachTheRoomsThatShowBothPorts)
{
    // Three connects in one batch give each room a single DestinationConnectionStatus refresh.
    ASSERT_EQ(
        0u, run({{Op::Connect, in(1), out(1)}, {Op::Connect, in(1), out(5)}, {Op::Connect, in(2), out(2)}}));
    EXPECT_EQ((std::vector<std::string>{"+I1>O1"}), room->changes);
    EXPECT_EQ((std::vector<std::string>{"+I1>O5"}), other->changes);
    EXPECT_EQ((Journal{"DestinationConnectionStatus"}), room->xp.calls());
    EXPECT_EQ((Journal{"DestinationConnectionStatus"}), other->xp.calls());
}

TEST_F(RoomNotifications, FailedOperationsRefreshNothing)
{
    // A refused connect (code 3) reaches no room.
    connect(1, 1);
    room->xp.clear();
    ASSERT_EQ(3u, run({{Op::Connect, in(1), out(1)}}));
    EXPECT_EQ(Journal{}, room->xp.calls());
}

TEST_F(RoomNotifications, MutesAndLocksRefreshTheirRolesStatus)
{
    // The I1 source mute refreshes both rooms, since both map I1; the O2 lock reaches room alone.
    ASSERT_EQ(0u, run({{Op::SourceMute, in(1)}, {Op::DestinationLock, out(2)}}));
    EXPECT_EQ((Journal{"SourcePortStatus", "DestinationPortStatus"}), room->xp.calls());
    EXPECT_EQ((Journal{"SourcePortStatus"}), other->xp.calls());
}

TEST_F(RoomNotifications, DeferredNotificationReportsSeveralBatchesOnce)
{
    // notifyImmediately is a static of PhysicalCrosspoint, so setting it affects every crosspoint
    // in the process.
    PhysicalCrosspoint::notifyImmediately = false;
    ASSERT_EQ(0u, run({{Op::Connect, in(1), out(1)}}));
    ASSERT_EQ(0u, run({{Op::DestinationMute, out(2)}}));
    EXPECT_EQ(Journal{}, room->xp.calls());
    EXPECT_EQ((std::vector<std::string>{"+I1>O1"}), room->changes); // changes are not deferred
    // notifyPropertyUpdates sends the refreshes held back from both batches in one go; a second
    // call has nothing left to send.
    crosspoint->notifyPropertyUpdates();
    EXPECT_EQ((Journal{"DestinationConnectionStatus", "DestinationPortStatus"}), room->xp.calls());
    room->xp.clear();
    crosspoint->notifyPropertyUpdates();
    EXPECT_EQ(Journal{}, room->xp.calls());
}

TEST_F(VideoOperations, RoomOrderingPutsDisconnectsFirstAndKeepsQueuedOrder)
{
    PhysicalCrosspointOperationList batch{{Op::Connect, in(1), out(1)},  {Op::DisconnectAllSrc, out(2)},
                                          {Op::DestinationMute, out(3)}, {Op::Disconnect, in(4), out(4)},
                                          {Op::Connect, in(5), out(5)},  {Op::DisconnectAllDst, in(6)}};
    // isBefore moves Disconnect, DisconnectAllSrc and DisconnectAllDst ahead of all other
    // operations, and keeps the queued order within each group.
    batch.sort(Op::isBefore);
    std::vector<std::string> order;
    for (const Op& operation : batch) {
        order.push_back(std::string(operation.typeName()) + " " + operation.first->getName());
    }
    EXPECT_EQ((std::vector<std::string>{"DisconnectAllSrc O2", "Disconnect I4", "DisconnectAllDst I6",
                                        "Connect I1", "DestinationMute O3", "Connect I5"}),
              order);
    // The fourth field takes part in operator==, and its default compares equal to true.
    EXPECT_TRUE((Op{Op::DestinationMute, out(3), nullptr, true}) == (Op{Op::DestinationMute, out(3)}));
    EXPECT_FALSE((Op{Op::DestinationMute, out(3), nullptr, false}) == (Op{Op::DestinationMute, out(3)}));
    // hasSamePorts compares the first and second port pointers only.
    EXPECT_TRUE((Op{Op::Connect, out(3), out(3)}).hasSamePorts());
    EXPECT_FALSE((Op{Op::Connect, in(3), out(3)}).hasSamePorts());
}

// Bidirectional layers mirror connections and locks.
class FpgaLayers : public ::testing::Test {
protected:
    // Always picks sub-index 0.
    static PhysicalPort* port(PhysicalCrosspoint& crosspoint, PortDirection direction, uint16_t number)
    {
        return crosspoint.getPort(direction, number, 0);
    }
};

TEST_F(FpgaLayers, InfraConnectionsGoBothWays)
{
    PhysicalCrosspoint ir(std::make_unique<InfraLayer>(), 4, 4);
    PhysicalPort* i1 = port(ir, PortDirection::Input, 1);
    PhysicalPort* o2 = port(ir, PortDirection::Output, 2);
    PhysicalCrosspointOperationList operations{{Op::Connect, i1, o2}};
    // On IR, I1 -> O2 also records O2 -> I1, so one connect counts as two connections.
    ASSERT_EQ(0u, ir.execute(operations));
    EXPECT_EQ(PhysicalCrosspoint::PortList{i1}, ir.getSourcesOf(o2));
    EXPECT_EQ(PhysicalCrosspoint::PortList{o2}, ir.getSourcesOf(i1));
    EXPECT_EQ(2u, ir.getConnectionCount());

    // A port connected to itself is not mirrored.
    PhysicalPort* o3 = port(ir, PortDirection::Output, 3);
    // The self-connection of O3 adds one edge and no mirror: 2 + 1 = 3.
    operations = {{Op::Connect, o3, o3}};
    ASSERT_EQ(0u, ir.execute(operations));
    EXPECT_EQ(3u, ir.getConnectionCount());

    // Disconnecting all sources of O2 removes the mirror as well.
    operations = {{Op::DisconnectAllSrc, o2}};
    // Removing O2's sources drops both mirrored edges, leaving only O3 -> O3.
    ASSERT_EQ(0u, ir.execute(operations));
    EXPECT_EQ(1u, ir.getConnectionCount());
    EXPECT_TRUE(ir.getSourcesOf(i1).empty());

    // And a mute is available there, but not on SERIAL.
    operations = {{Op::DestinationMute, o2}};
    EXPECT_EQ(0u, ir.execute(operations));
    PhysicalCrosspoint serial(std::make_unique<SerialLayer>(), 4, 4);
    operations = {{Op::DestinationMute, port(serial, PortDirection::Output, 1)}};
    // SERIAL refuses a destination mute with 6.
    EXPECT_EQ(6u, serial.execute(operations));
}

TEST_F(FpgaLayers, UsbKvmMirrorsLocksButNotConnections)
{
    PhysicalCrosspoint kvm(std::make_unique<UsbKVMLayer>(), 4, 4);
    PhysicalPort* i1 = port(kvm, PortDirection::Input, 1);
    PhysicalPort* o1 = port(kvm, PortDirection::Output, 1);
    PhysicalCrosspointOperationList operations{{Op::Connect, i1, o1}, {Op::DestinationLock, o1}};
    // A KVM connect is not mirrored, so there is 1 connection and I1 has no sources.
    ASSERT_EQ(0u, kvm.execute(operations));
    EXPECT_EQ(1u, kvm.getConnectionCount());
    EXPECT_TRUE(kvm.getSourcesOf(i1).empty());
    // The destination lock on O1 also sets its source lock.
    EXPECT_TRUE(o1->isLocked(PortRole::Destination));
    EXPECT_TRUE(o1->isLocked(PortRole::Source));
    // One destination per source.
    operations = {{Op::Connect, i1, port(kvm, PortDirection::Output, 2)}};
    // I1 already feeds O1, so a second destination is refused with 3, and I1 has no free
    // destination slot left.
    EXPECT_EQ(3u, kvm.execute(operations));
    EXPECT_EQ(0u, kvm.getFreeDestinationSlots(i1));
}

} // namespace

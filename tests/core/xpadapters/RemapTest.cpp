/*
 * Checks the 8x8 remap, which turns 1-based frame ports into chip ports through fixed tables
 * before passing calls to the recording chips. It also checks the port counts it reports, its
 * input states and its save of the video crosspoint state at commit. Calls with a port outside the
 * frame never reach the chips. A last test gives the base remap a frame wider than its chips and
 * checks the out-of-range ports read as no signal.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "RecordingHardware.hpp"
#include "TempRoot.hpp"
#include "crosspoint/PhysicalCrosspoint.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"
#include "crosspoint/adapters/Ezr8x8CrosspointHardwareRemap.hpp"
#include "hardware/FrameDescriptor.hpp"

namespace {

using Calls = std::vector<std::string>;

class Remap8x8 : public ::testing::Test {
protected:
    // Runs before any fixture is constructed, so the remap member already sees the 8x8 frame,
    // whose port counts it reports.
    static void SetUpTestSuite() { ASSERT_EQ(selectFrameDescriptor(frame8x8PartNumber), 0); }

    // 12 by 12, the chips' own port count, wider than the frame's 8.
    RecordingHardware chips{12, 12};
    Ezr8x8CrosspointHardwareRemap remap{&chips};
};

TEST_F(Remap8x8, TablesMapEveryFramePortAndNothingBeyond)
{
    const uint32_t inputs[] = {2, 5, 4, 3, 7, 6, 8, 9};
    const uint32_t outputs[] = {11, 2, 1, 0, 4, 3, 5, 6};
    // Table index i is frame port i+1: frame input 1 is chip input 2 and frame output 1 is chip
    // output 11.
    for (uint32_t index = 0; index < 8; ++index) {
        EXPECT_EQ(remap.remapInput(index), inputs[index]) << index;
        EXPECT_EQ(remap.remapOutput(index), outputs[index]) << index;
    }
    // Indices past the tables map to 15, whatever their size.
    for (uint32_t index : {8u, 12u, 200u}) {
        EXPECT_EQ(remap.remapInput(index), 15u);
        EXPECT_EQ(remap.remapOutput(index), 15u);
    }
    EXPECT_EQ(remap.getInputCount(), 8u) << "the frame's counts, not the chips' 12";
    EXPECT_EQ(remap.getOutputCount(), 8u);
}

struct CallCase {
    const char* name;
    std::function<void(CrosspointHardwareInterface&)> call;
    // The exact lines the chips must record; empty when the call must not reach them.
    Calls reachesChips;
};

class Remap8x8Calls : public Remap8x8, public ::testing::WithParamInterface<CallCase> {};

TEST_P(Remap8x8Calls, ReachTheChipsTranslatedOrNotAtAll)
{
    // The call goes through the remap's CrosspointHardwareInterface, so each case drives it as the
    // engine would.
    GetParam().call(remap);
    EXPECT_EQ(chips.calls, GetParam().reachesChips);
}

// The chips receive 1-based chip ports, table value plus one: connect(1, 1) is indices 0 and 0,
// chip ports 2 and 11, recorded "connect 3 12". Input 0 passes through unchanged in a disconnect,
// and any port 0 or 9 stops the call.
const CallCase callCases[] = {
    {"ConnectFirst", [](auto& hw) { hw.connect(1, 1); }, {"connect 3 12"}},
    {"ConnectLast", [](auto& hw) { hw.connect(8, 8); }, {"connect 10 7"}},
    {"ConnectInputBeyondFrame", [](auto& hw) { hw.connect(9, 1); }, {}},
    {"ConnectOutputZero", [](auto& hw) { hw.connect(1, 0); }, {}},
    {"ConnectInputZero", [](auto& hw) { hw.connect(0, 1); }, {}},
    {"ConnectOutputBeyondFrame", [](auto& hw) { hw.connect(1, 9); }, {}},
    {"DisconnectAnyInput", [](auto& hw) { hw.disconnect(0, 4); }, {"disconnect 0 1"}},
    {"DisconnectGivenInput", [](auto& hw) { hw.disconnect(2, 2); }, {"disconnect 6 3"}},
    {"DisconnectInputBeyondFrame", [](auto& hw) { hw.disconnect(9, 2); }, {}},
    {"DisconnectOutputZero", [](auto& hw) { hw.disconnect(0, 0); }, {}},
    {"EnableInput", [](auto& hw) { hw.setInputEnabled(3, true); }, {"enable 5"}},
    {"DisableInput", [](auto& hw) { hw.setInputEnabled(8, false); }, {"disable 10"}},
    {"EnableInputZero", [](auto& hw) { hw.setInputEnabled(0, true); }, {}},
    {"EnableInputBeyondFrame", [](auto& hw) { hw.setInputEnabled(9, true); }, {}},
    {"Commit", [](auto& hw) { hw.commit(); }, {"commit"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Remap8x8Calls, ::testing::ValuesIn(callCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Frame input i reads chip state remapInput(i-1): index 1 maps to chip index 5.
TEST_F(Remap8x8, InputStatesFollowTheWiring)
{
    // A signal only on chip input index 5 is frame input 2.
    chips.states[5] = 1;
    // The 8-byte buffer covers the frame's inputs, not the chips' 12.
    const uint8_t* states = remap.getInputStates();
    EXPECT_EQ(std::vector<uint8_t>(states, states + 8), (std::vector<uint8_t>{0, 1, 0, 0, 0, 0, 0, 0}));

    // Chip ports outside the frame's wiring (0, 1, 10, 11) never show.
    chips.states = {1, 1, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1};
    states = remap.getInputStates();
    EXPECT_EQ(std::vector<uint8_t>(states, states + 8), (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 1}));
    // Repeated calls return the same buffer, refilled each time, so an earlier pointer sees the
    // newest states.
    EXPECT_EQ(remap.getInputStates(), states) << "one buffer, kept";
}

// The manager is a process-wide singleton, so the test first checks no video layer exists and
// destroys the one it makes at the end.
TEST_F(Remap8x8, CommitSavesTheVideoStateWhenItChanged)
{
    PhysicalCrosspointManager& manager = PhysicalCrosspointManager::instance();
    ASSERT_EQ(manager.getPhysicalCrosspoint(LayerType_video), nullptr);
    // Port counts are set before the layer is created, 8 by 8 to match the frame.
    manager.setPortCounts(8, 8);
    manager.createLayer(LayerType_video);
    PhysicalCrosspoint* video = manager.getPhysicalCrosspoint(LayerType_video);
    ASSERT_NE(video, nullptr);
    TempRoot root;
    root.makeParent("/root/ramfs/xp.0.dat");
    // A newly opened crosspoint starts dirty, so the commit below has a change to save.
    ASSERT_TRUE(video->openStateFile(true, "/root/ramfs/xp.0.dat"));
    ASSERT_TRUE(video->isDirty()) << "a new crosspoint has never been saved";

    // The commit reaches the chips as one "commit" line and also saves the video state, clearing
    // the dirty flag.
    remap.commit();
    EXPECT_EQ(chips.calls, (Calls{"commit"}));
    EXPECT_FALSE(video->isDirty());

    // Closes the state file before the layer is destroyed, leaving the singleton as the test found
    // it.
    video->openStateFile(false);
    manager.destroyLayer(LayerType_video);
}

// A remap whose frame is wider than its chips: the ports past the chips report no signal
// rather than reading beyond the chips' states.
class WideRemap : public CrosspointHardwareRemap {
public:
    // Four frame ports over four chip ports; frame input i reads chip index 4i, so only frame
    // input 1 lands inside the chips.
    explicit WideRemap(CrosspointHardwareInterface* inner) : CrosspointHardwareRemap(4, 4, inner) {}
    uint32_t remapInput(uint32_t index) const override { return index * 4; }
    uint32_t remapOutput(uint32_t index) const override { return index; }
};

TEST(CrosspointHardwareRemap, FramePortsPastTheChipsReportNoSignal)
{
    RecordingHardware chips{4, 4};
    chips.states = {1, 1, 1, 1};
    WideRemap remap(&chips);
    const uint8_t* states = remap.getInputStates();
    // Chip indices 4, 8 and 12 are past the four states and read 0; only frame input 1 (chip index
    // 0) shows the signal.
    EXPECT_EQ(std::vector<uint8_t>(states, states + 4), (std::vector<uint8_t>{1, 0, 0, 0}));
}

} // namespace

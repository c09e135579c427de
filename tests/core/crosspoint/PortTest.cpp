/*
 * Tests how port identifiers are encoded and validated, and how PhysicalPort builds its names,
 * name tag and display name. Also tests how PortStatus combines a reported status word with the
 * chip's signal into an effective status. Using the VideoCrosspointTest fixture, it checks what
 * setStatus and setGuiStatus set off. A status report can enable or disable a chip input, notify
 * the rooms through RecordingRoom, or notify the HDCP manager, and each test shows only the calls
 * that should occur.
 */
#include <gtest/gtest.h>

#include <memory>

#include "CrosspointFixture.hpp"
#include "RecordingRoom.hpp"
#include "crosspoint/FPGALayer.hpp"
#include "crosspoint/LogicalPort.hpp"
#include "crosspoint/PhysicalPort.hpp"

namespace {

struct IdCase {
    PortId id;
    bool valid;
};

class PortIdValidity : public ::testing::TestWithParam<IdCase> {};

TEST_P(PortIdValidity, FollowsTheNumberAndVcpRanges)
{
    // The id is printed in hex on failure.
    EXPECT_EQ(GetParam().valid, isValidPortId(GetParam().id)) << std::hex << GetParam().id;
}

// The cases sit on each side of the range edges. 0x00A0 passes and 0x00A1 fails, matching the
// 160-port cap; 0x00C0 to 0x00DF is Vcp 1 to 32, so 0x00E0 fails; and ids with number 0 fail.
INSTANTIATE_TEST_SUITE_P(Ids, PortIdValidity,
                         ::testing::Values(IdCase{0x0000, false}, IdCase{0x00A1, false},
                                           IdCase{0x00E0, false}, IdCase{0x01C0, false},
                                           IdCase{0x0100, false}, IdCase{0x2001, false}, IdCase{0x00A0, true},
                                           IdCase{0x01A0, true}, IdCase{0x00DF, true}, IdCase{0x00C0, true},
                                           IdCase{0x0001, true}, IdCase{0x1F01, true}));

TEST(PortId, EncodesDirectionNumberAndSubIndex)
{
    EXPECT_EQ(0x0103, makePortId(PortDirection::Input, 3, 0));
    EXPECT_EQ(0x0203, makePortId(PortDirection::Output, 3, 1));
    EXPECT_EQ(0x00C0, makePortId(PortDirection::Vcp, 1, 0));
    EXPECT_EQ(0x00DF, makePortId(PortDirection::Vcp, 32, 0));
    // An input and an output with the same number and sub-index differ only in bit 0x100.
    EXPECT_EQ(makePortId(PortDirection::Output, 7, 2), makePortId(PortDirection::Input, 7, 2) ^ 0x100);
}

TEST(PhysicalPort, VcpStoresZeroBasedNumberButIsNamedOneBased)
{
    // Vcp 1 has id 0x00C0, stores number 0 and is named V1; a fresh port's status reads 3.
    PhysicalPort vcp(PortDirection::Vcp, 1, 0);
    EXPECT_EQ(0x00C0, vcp.getId());
    EXPECT_EQ(0, vcp.getNumber());
    EXPECT_STREQ("V1", vcp.getName());
    EXPECT_EQ(3, vcp.getPortStatus().getStatus());

    PhysicalCrosspoint crosspoint(std::make_unique<SerialLayer>(), 2, 2);
    // Vcp 5 on a crosspoint stores number 4 and has the display name "Vcp 5".
    const PhysicalPort* attached = crosspoint.getPort(PortDirection::Vcp, 5, 0);
    ASSERT_NE(nullptr, attached);
    EXPECT_STREQ("V5", attached->getName());
    EXPECT_STREQ("Vcp 5", attached->getDisplayName());
    EXPECT_EQ(4, attached->getNumber());
}

TEST(PhysicalPort, SubPortSuffixOnlyOnLayersWithSubPorts)
{
    PhysicalCrosspoint serial(std::make_unique<SerialLayer>(), 4, 4);
    // On SERIAL, input 3 with sub-index 1 gets id 0x0303 and the ".2" suffix.
    const PhysicalPort* second = serial.getPort(PortDirection::Input, 3, 1);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(0x0303, second->getId());
    EXPECT_STREQ("I3.2", second->getName());
    EXPECT_STREQ("Input 3.2", second->getDisplayName());
    const PhysicalPort* first = serial.getPort(PortDirection::Input, 3, 0);
    EXPECT_EQ(0x0103, first->getId());
    EXPECT_STREQ("I3", first->getName());

    PhysicalCrosspoint video(std::make_unique<VideoLayer>(nullptr, nullptr), 16, 16);
    EXPECT_STREQ("Output 12", video.getPort(PortDirection::Output, 12, 0)->getDisplayName());
    // VIDEO creates no sub-index 1 ports.
    EXPECT_EQ(nullptr, video.getPort(PortDirection::Output, 12, 1));
}

TEST(PhysicalPort, NameTagTakesAtMostOneCharacter)
{
    PhysicalPort port(PortDirection::Input, 1, 0);
    EXPECT_STREQ("0", port.getNameTag());
    // setNameTag returns the length it was given; "AB" is too long, so the tag stays "0", while
    // "A" and the empty string are stored.
    EXPECT_EQ(2u, port.setNameTag("AB"));
    EXPECT_STREQ("0", port.getNameTag());
    EXPECT_EQ(1u, port.setNameTag("A"));
    EXPECT_STREQ("A", port.getNameTag());
    EXPECT_EQ(0u, port.setNameTag(""));
    EXPECT_STREQ("", port.getNameTag());
}

TEST(PhysicalPort, DisplayNameKeepsThirtyOneCharacters)
{
    PhysicalPort port(PortDirection::Output, 2, 0);
    // A 40-character name is cut to its first 31 characters.
    port.setDisplayName("0123456789012345678901234567890123456789");
    EXPECT_STREQ("0123456789012345678901234567890", port.getDisplayName());
    port.resetDisplayName();
    EXPECT_STREQ("Output 2", port.getDisplayName());
    // Direction 7 falls back to "Unknown" in the display name and "X" in the short name.
    PhysicalPort other(static_cast<PortDirection>(7), 4, 0);
    other.resetDisplayName();
    EXPECT_STREQ("Unknown4", other.getDisplayName());
    EXPECT_STREQ("X4", other.getName());
}

TEST(PhysicalPort, LogicalPortsAreListedOnceAndLeaveWithTheirDestruction)
{
    PhysicalPort port(PortDirection::Input, 1, 0);
    auto logical = std::make_unique<LogicalPort>(PortDirection::Input, 1, nullptr);
    logical->setPhysicalPort(&port);
    EXPECT_TRUE(port.addLogicalPort(logical.get()));
    // Adding the same logical port a second time returns false and is not listed again.
    EXPECT_FALSE(port.addLogicalPort(logical.get()));
    EXPECT_EQ(1u, port.getLogicalPorts().size());
    // Destroying the LogicalPort removes it from the physical port's list.
    logical.reset();
    EXPECT_TRUE(port.getLogicalPorts().empty());
}

struct EffectiveCase {
    uint16_t status;
    bool inputActive;
    uint16_t effective;
};

class EffectiveStatus : public ::testing::TestWithParam<EffectiveCase> {};

// With the input active, 0x0030 becomes 0x003C and 0x00A2 becomes 0x00AE; 0x00A8 and 0xFFFF stay
// as they are, and an inactive input leaves the word unchanged.
TEST_P(EffectiveStatus, SignalFromTheChipFillsMissingBits)
{
    PortStatus status;
    status.setStatus(GetParam().status);
    status.setInputActive(GetParam().inputActive);
    EXPECT_EQ(GetParam().effective, status.getEffectiveStatus());
}

INSTANTIATE_TEST_SUITE_P(
    Words, EffectiveStatus,
    ::testing::Values(EffectiveCase{0x0030, true, 0x003C}, EffectiveCase{0x0030, false, 0x0030},
                      EffectiveCase{0x00A2, true, 0x00AE}, EffectiveCase{0x00A8, true, 0x00A8},
                      EffectiveCase{0xFFFF, true, 0xFFFF}, EffectiveCase{0xFFFF, false, 0xFFFF}));

// Port status reports from the I/O thread: chip inputs follow the reported signal, the XP nodes
// hear of effective changes only, the HDCP manager of HDCP field changes on inputs.
class PortStatusUpdate : public VideoCrosspointTest {
protected:
    void SetUp() override
    {
        VideoCrosspointTest::SetUp();
        room = std::make_unique<RecordingRoom>(video);
        // Only I3 is mapped, so room notifications concern I3 alone.
        room->map(in(3));
    }
    void TearDown() override
    {
        room.reset();
        VideoCrosspointTest::TearDown();
    }

    std::unique_ptr<RecordingRoom> room;
};

TEST_F(PortStatusUpdate, ChipInputFollowsReportedSignal)
{
    // 0xAA from unknown status triggers no chip call; 0xAE enables input 3, and going back to 0xAA
    // disables it.
    in(3)->setStatus(0xAA); // signal reported absent: not enabled from unknown, nothing else
    EXPECT_EQ(Journal{}, journal.entries());
    in(3)->setStatus(0xAE);
    EXPECT_EQ(Journal{"enable 3"}, journal.entries());
    in(3)->setStatus(0xAA);
    EXPECT_EQ((Journal{"enable 3", "disable 3"}), journal.entries());
}

TEST_F(PortStatusUpdate, FromUnknownOnlyASignalEnables)
{
    // I2 is not mapped in any room, yet it is still enabled: the chip follows the report whether
    // or not a room shows the port.
    in(2)->setStatus(0xAE);
    EXPECT_EQ(Journal{"enable 2"}, journal.entries());
}

TEST_F(PortStatusUpdate, OutputsNeverTouchTheChipInputs)
{
    // Reports on outputs never enable or disable chip inputs.
    out(3)->setStatus(0xAE);
    out(3)->setStatus(0xAA);
    EXPECT_EQ(Journal{}, journal.entries());
}

TEST_F(PortStatusUpdate, SameWordTwiceNotifiesOnce)
{
    // The repeated 0xAE gives no second pair of status calls.
    in(3)->setStatus(0xAE);
    in(3)->setStatus(0xAE);
    EXPECT_EQ((Journal{"SourcePortStatus", "DestinationPortStatus"}), room->xp.calls());
}

TEST_F(PortStatusUpdate, UnchangedEffectiveStatusNotifiesNoOne)
{
    // With the input active, 0x0030 is already effective 0x003C, so reporting 0x003C leaves the
    // effective status unchanged.
    in(3)->getPortStatus().setInputActive(true);
    in(3)->setStatus(0x0030);
    room->xp.clear();
    in(3)->setStatus(0x003C); // 0x0030 with the chip's signal was already 0x003C
    EXPECT_EQ(Journal{}, room->xp.calls());
}

TEST_F(PortStatusUpdate, HdcpManagerHearsOfHdcpFieldChangesOnInputs)
{
    // 0xAE to 0x9E changes bits 4-5 from 10 to 01, which makes one HDCP call; 0x9E to 0x9A keeps
    // 01 and makes none, and output reports are ignored.
    in(3)->setStatus(0x00AE);
    const int before = hdcp.calls;
    in(3)->setStatus(0x009E); // bits 4-5 change
    EXPECT_EQ(before + 1, hdcp.calls);
    in(3)->setStatus(0x009A); // bits 4-5 stay
    EXPECT_EQ(before + 1, hdcp.calls);
    out(3)->setStatus(0x00EE);
    EXPECT_EQ(before + 1, hdcp.calls);
}

TEST_F(PortStatusUpdate, GuiStatusNotifiesOnChangeOnly)
{
    // Setting the same GUI word twice gives a single pair of GUI status calls.
    in(3)->setGuiStatus(0x1234);
    in(3)->setGuiStatus(0x1234);
    EXPECT_EQ(0x1234u, in(3)->getPortStatus().getGuiStatus());
    EXPECT_EQ((Journal{"SourcePortGuiStatus", "DestinationPortGuiStatus"}), room->xp.calls());
}

} // namespace

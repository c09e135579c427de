// The status texts of a room layer and the QX2 texts, against golden strings.
#include <gtest/gtest.h>

#include <string>

#include "RoomHarness.hpp"
#include "crosspoint/PhysicalPort.hpp"

namespace {

class StatusTexts : public RoomHarness {
protected:
    std::string guiStatus(PortRole role) const
    {
        String text;
        room->getPortGuiStatus(role, text);
        return text.c_str();
    }
    std::string connectionList(int output) const
    {
        // Starts as "stale" so the tests show the getter replaces the text, e.g. with "" once no
        // outputs are listed.
        String text("stale");
        room->getConnectionListText(output, text);
        return text.c_str();
    }
    std::string muteText() const
    {
        String text("stale");
        room->getDestinationMuteText(text);
        return text.c_str();
    }
};

TEST_F(StatusTexts, PortStatusShowsFlagsAndTheEffectiveStatus)
{
    // Per output: T for neither flag, M muted, L locked, U both, then the status in hex or "-"
    // when none was set; O4, muted and locked with 0x0C, reads "U0C".
    out(1)->setStatus(0x0F);
    out(2)->setStatus(0x0F);
    out(4)->setStatus(0x0C);
    ASSERT_EQ(0u, command("muteDestination O2;O4"));
    ASSERT_EQ(0u, command("lockDestination O3;O4"));
    EXPECT_EQ("T0F;M0F;L-;U0C;T-;T-;T-;T-;", portStatus(PortRole::Destination));

    // Bits 2-3 unreported: a signal seen by the chip fills them in.
    in(1)->setStatus(0x30);
    in(1)->getPortStatus().setInputActive(true);
    ASSERT_EQ(0u, command("lockSource I2"));
    EXPECT_EQ("T3C;L-;T-;T-;T-;T-;T-;T-;", portStatus(PortRole::Source));

    // A role other than source or destination leaves the text empty, replacing its old content.
    String other("stale");
    room->getPortStatus(static_cast<PortRole>(2), other);
    EXPECT_STREQ("", other.c_str());
}

TEST_F(StatusTexts, GuiStatusIsHexadecimalWithoutPadding)
{
    out(1)->setGuiStatus(0x1A2B);
    out(3)->setGuiStatus(0xFFFFFFFF);
    EXPECT_EQ("1A2B;0;FFFFFFFF;0;0;0;0;0;", guiStatus(PortRole::Destination));
    EXPECT_EQ("0;0;0;0;0;0;0;0;", guiStatus(PortRole::Source));
    EXPECT_EQ("", guiStatus(static_cast<PortRole>(7)));
}

TEST_F(StatusTexts, ConnectionStatusNamesTheRoomsSources)
{
    EXPECT_EQ("0;0;0;0;0;0;0;0;", connections());
    ASSERT_EQ(0u, command("switch I2:O1;I3:O4"));
    EXPECT_EQ("I2;0;0;I3;0;0;0;0;", connections());
    // A mute keeps the connection in the model, and in the text.
    ASSERT_EQ(0u, command("muteDestination O1"));
    EXPECT_EQ("I2;0;0;I3;0;0;0;0;", connections());
    // An input the room no longer lists feeds its output from outside.
    ASSERT_EQ(0u, room->loadAssignList(PortDirection::Input, "I1;I2;"));
    EXPECT_EQ("I2;0;0;EE;0;0;0;0;", connections());
}

TEST_F(StatusTexts, Qx2ConnectionAndMuteTexts)
{
    ASSERT_EQ(0u, command("switch I5:O1;I2:O2"));
    ASSERT_EQ(0u, command("muteDestination O2"));
    ASSERT_EQ(0u, command("lockDestination O3"));
    // With -1 every listed output gets its input number as two digits, M before it when muted, L
    // when locked, and 00 when unfed: O2 muted from I2 gives "M02", locked O3 "L00".
    EXPECT_EQ("05 M02 L00 00 00 00 00 00 ", connectionList(-1));
    EXPECT_EQ("O02 IM02", connectionList(2));
    EXPECT_EQ("O03 IL00", connectionList(3));
    EXPECT_EQ("O01 I05", connectionList(1));
    // One digit per listed output, 1 where the destination is muted.
    EXPECT_EQ("0 1 0 0 0 0 0 0 ", muteText());
    // Outputs are numbered as the room lists them.
    ASSERT_EQ(0u, room->loadAssignList(PortDirection::Output, "O2;O1;"));
    // The output list is now O2 then O1, so muted O2 comes first and the mute text reads "1 0 ".
    EXPECT_EQ("M02 05 ", connectionList(-1));
    EXPECT_EQ("1 0 ", muteText());

    // With no outputs listed, all three texts come back empty.
    ASSERT_EQ(0u, room->loadAssignList(PortDirection::Output, ""));
    EXPECT_EQ("", connectionList(-1));
    EXPECT_EQ("", muteText());
    EXPECT_EQ("", connections());
}

TEST_F(StatusTexts, VcpHasItsFixedStatus)
{
    std::unique_ptr<LogicalCrosspoint> ir = makeRoom(LayerType_ir, "I1;", "O1;", "V1;");
    String text;
    ir->getPortStatus(PortRole::Source, text);
    EXPECT_STREQ("T-;T-;T03;", text.c_str());
    // Reset before TearDown destroys the IR layer this room points to.
    ir.reset();
}

} // namespace

// A room's logical crosspoint: assign lists, the mapping onto physical ports and the mirrored
// connections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RoomHarness.hpp"
#include "crosspoint/LogicalPort.hpp"
#include "crosspoint/PhysicalPort.hpp"

namespace {

// "I1=I3 I2=I1": each logical port of a direction with the physical port it stands for.
std::string mapping(const LogicalCrosspoint& room, PortDirection direction)
{
    // Returns an empty string for a direction with no ports.
    std::string text;
    for (uint16_t number = 1; number <= room.getPortCount(direction); ++number) {
        const LogicalPort* port = room.getPort(direction, number);
        // Puts a blank before every item but the first.
        text += text.empty() ? "" : " ";
        text += port->getName();
        text += "=";
        text += port->getPhysicalPort()->getName();
    }
    return text;
}

// The harness's starting one-to-one input mapping, which a refused list leaves in place.
constexpr const char* kAllInputs = "I1=I1 I2=I2 I3=I3 I4=I4 I5=I5 I6=I6 I7=I7 I8=I8";

struct AssignCase {
    const char* label;
    PortDirection direction;
    const char* text;
    Qx3ErrorCode code;
    const char* mapping; // of that direction afterwards
};

class AssignLists : public RoomHarness, public ::testing::WithParamInterface<AssignCase> {};

TEST_P(AssignLists, AreTakenWholeOrNotAtAll)
{
    const AssignCase& c = GetParam();
    // An accepted list answers 0 and replaces the direction's mapping; a refused one leaves the
    // old mapping.
    EXPECT_EQ(c.code, room->loadAssignList(c.direction, c.text));
    EXPECT_EQ(c.mapping, mapping(*room, c.direction));
    if (c.code != 0) {
        EXPECT_TRUE(xp.calls().empty()); // a refused list touches nothing, not even the counts
    }
}

// Accepted: a lower-case letter, the digit 1 in place of the letter ("13" reads as I3), blanks and
// '+', no trailing separator, subport .1 on a layer without subports, and empty text, which leaves
// no ports. Refused with 4, keeping the old mapping: a ninth input, the same port twice, an output
// name, port numbers 0, 161, negative, overflowing or missing, subports .0 and .2, an empty item
// inside the list, and any VCP on the video layer.
INSTANTIATE_TEST_SUITE_P(
    Video8x8, AssignLists,
    ::testing::Values(
        AssignCase{"EveryInput", PortDirection::Input, "I1;I2;I3;I4;I5;I6;I7;I8;", 0, kAllInputs},
        AssignCase{"NinthInput", PortDirection::Input, "I1;I2;I3;I4;I5;I6;I7;I8;I9;", 4, kAllInputs},
        AssignCase{"SamePortTwice", PortDirection::Input, "I1;I1;", 4, kAllInputs},
        AssignCase{"LowerCaseLetter", PortDirection::Input, "i3;", 0, "I1=I3"},
        AssignCase{"NoTrailingSeparator", PortDirection::Input, "I3;I4", 0, "I1=I3 I2=I4"},
        AssignCase{"DigitStandsForTheLetter", PortDirection::Input, "13;", 0, "I1=I3"},
        AssignCase{"BlankAndSign", PortDirection::Input, "I 3;I+4;", 0, "I1=I3 I2=I4"},
        AssignCase{"OutputInTheInputList", PortDirection::Input, "O3;", 4, kAllInputs},
        AssignCase{"PortZero", PortDirection::Input, "I0;", 4, kAllInputs},
        AssignCase{"Port161", PortDirection::Input, "I161;", 4, kAllInputs},
        AssignCase{"NegativePort", PortDirection::Input, "I-3;", 4, kAllInputs},
        AssignCase{"HugePort", PortDirection::Input, "I99999999999999999999;", 4, kAllInputs},
        AssignCase{"NoNumber", PortDirection::Input, "Ix;", 4, kAllInputs},
        AssignCase{"SubportZero", PortDirection::Input, "I3.0;", 4, kAllInputs},
        AssignCase{"FirstSubportWithoutSubports", PortDirection::Input, "I3.1;", 0, "I1=I3"},
        AssignCase{"SecondSubportWithoutSubports", PortDirection::Input, "I3.2;", 4, kAllInputs},
        AssignCase{"EmptyItemStopsTheSplit", PortDirection::Input, "I1;;I2;", 4, kAllInputs},
        AssignCase{"ReorderedInputs", PortDirection::Input, "I2;I1;", 0, "I1=I2 I2=I1"},
        AssignCase{"EmptyList", PortDirection::Input, "", 0, ""},
        AssignCase{"Outputs", PortDirection::Output, "O8;O1;", 0, "O1=O8 O2=O1"},
        AssignCase{"VcpOnALayerWithoutVcps", PortDirection::Vcp, "V1;", 4, ""}),
    [](const ::testing::TestParamInfo<AssignCase>& testInfo) { return std::string(testInfo.param.label); });

TEST_F(RoomHarness, PortsAreNumberedByPosition)
{
    // Logical ports are numbered from 1 up to the count, so 0 and 9 give nullptr; direction value
    // 3 has no matrix.
    EXPECT_EQ(nullptr, room->getPort(PortDirection::Input, 0));
    EXPECT_EQ(nullptr, room->getPort(PortDirection::Input, 9));
    EXPECT_EQ(nullptr, room->getMatrix(static_cast<PortDirection>(3)));
    ASSERT_NE(nullptr, room->getPort(PortDirection::Output, 8));
    EXPECT_STREQ("O8", room->getPort(PortDirection::Output, 8)->getName());
    EXPECT_EQ(room.get(), room->getPort(PortDirection::Output, 8)->getOwner());
    EXPECT_STREQ("MEDIA", room->getRoomName().c_str());

    EXPECT_EQ(8, room->getSourceListSize());
    EXPECT_EQ(8, room->getDestinationListSize());
    EXPECT_EQ(8, room->getDestinationConnectionListSize());
    EXPECT_EQ(8, room->getSourcePortCount());
    EXPECT_EQ(8, room->getDestinationPortCount());
    EXPECT_STREQ("I1", room->getSourcePorts().front()->getName());
    EXPECT_STREQ("O1", room->getDestinationPorts().front()->getName());

    // After "I5;I2;", logical I1 stands for physical input 5, whose id is 0x0105. Physical input 1
    // is no longer in the room, and 0x0109 is past the 8 inputs.
    ASSERT_EQ(0u, room->loadAssignList(PortDirection::Input, "I5;I2;"));
    EXPECT_EQ(room->getPort(PortDirection::Input, 1), room->findPortByPhysicalId(0x0105));
    EXPECT_EQ(nullptr, room->findPortByPhysicalId(0x0101)); // not in the room
    EXPECT_EQ(nullptr, room->findPortByPhysicalId(0x0109)); // no such port
    EXPECT_EQ(room->getPort(PortDirection::Input, 2),
              LogicalCrosspoint::findPortByName("I2", room->getSourcePorts()));
    // findPortByName needs the exact name, so "I02" and lower-case "i2" fail, unlike in assign
    // lists.
    EXPECT_EQ(nullptr, LogicalCrosspoint::findPortByName("I02", room->getSourcePorts()));
    EXPECT_EQ(nullptr, LogicalCrosspoint::findPortByName("i2", room->getSourcePorts()));
}

TEST_F(RoomHarness, LoadRefreshesTheXpNodeOfItsRoles)
{
    ASSERT_EQ(0u, room->loadAssignList(PortDirection::Input, "I1;I2;"));
    // The counts come before the status refreshes; the connection count follows the destination
    // count, which is 8 here and 1 after the output list "O1;".
    EXPECT_EQ((std::vector<std::string>{"SourceCount 2", "ConnectionCount 8", "SourcePortStatus",
                                        "SourcePortGuiStatus", "DestinationConnectionStatus"}),
              xp.calls());
    xp.clear();
    ASSERT_EQ(0u, room->loadAssignList(PortDirection::Output, "O1;"));
    EXPECT_EQ((std::vector<std::string>{"DestinationCount 1", "ConnectionCount 1", "DestinationPortStatus",
                                        "DestinationPortGuiStatus", "DestinationConnectionStatus"}),
              xp.calls());
}

TEST_F(RoomHarness, ExistingConnectionsAreMirroredWhenTheListsLoad)
{
    // As after a restored state file: the room is built over connections that exist.
    room.reset();
    PhysicalCrosspointOperationList operations{{PhysicalCrosspointOperation::Connect, in(2), out(1)},
                                               {PhysicalCrosspointOperation::Connect, in(7), out(3)}};
    ASSERT_EQ(0u, physical()->execute(operations));
    room = makeRoom(LayerType_video, kInputs, kOutputs);
    EXPECT_EQ("I2;0;I7;0;0;0;0;0;", connections());
}

TEST_F(RoomHarness, ReorderedInputsRenameTheSources)
{
    ASSERT_EQ(0u, command("switch I2:O1"));
    ASSERT_EQ(0u, room->loadAssignList(PortDirection::Input, "I2;I1;"));
    // The earlier switch fed O1 from physical input 2, which is now logical I1.
    EXPECT_EQ("I1;0;0;0;0;0;0;0;", connections()); // physical input 2 is now logical I1
    ASSERT_EQ(0u, command("switch I2:O2"));        // logical I2: physical input 1
    // Logical I2 now stands for physical input 1.
    EXPECT_EQ(std::vector<PhysicalPort*>{in(1)}, physical()->getSourcesOf(out(2)));
}

TEST_F(RoomHarness, RemappedOutputShowsItsNewPortsSources)
{
    ASSERT_EQ(0u, command("switch I1:O1"));
    // Physical I1>O1 now appears on logical O2, which stands for physical output 1; the room still
    // has one edge.
    ASSERT_EQ(0u, room->loadAssignList(PortDirection::Output, "O2;O1;O3;O4;O5;O6;O7;O8;"));
    EXPECT_EQ("0;I1;0;0;0;0;0;0;", connections());
    EXPECT_EQ(1u, room->getMatrix(PortDirection::Output)->getEdgeCount());
}

TEST_F(RoomHarness, ShortenedListTakesItsPortsOutOfEveryConnection)
{
    ASSERT_EQ(0u, command("switch I2:O1;I3:O2;I1:O3"));
    // Physical inputs 2 and 3 leave the room, so the destinations they feed show "EE"; O3 keeps
    // its source, now the only edge.
    ASSERT_EQ(0u, room->loadAssignList(PortDirection::Input, "I1;"));
    EXPECT_EQ(1, room->getSourceListSize());
    // The physical connections stay; the room no longer shows their inputs.
    EXPECT_EQ("EE;EE;I1;0;0;0;0;0;", connections());
    EXPECT_EQ(1u, room->getMatrix(PortDirection::Output)->getEdgeCount());
    EXPECT_EQ(0u, in(2)->getLogicalPorts().size());

    // An empty list removes every source, so all three fed destinations show "EE" and no edge is
    // left.
    ASSERT_EQ(0u, room->loadAssignList(PortDirection::Input, ""));
    EXPECT_TRUE(room->getSourcePorts().empty());
    EXPECT_EQ("EE;EE;EE;0;0;0;0;0;", connections());
    EXPECT_EQ(0u, room->getMatrix(PortDirection::Output)->getEdgeCount());

    // Growing again gives fresh ports that see the connections.
    ASSERT_EQ(0u, room->loadAssignList(PortDirection::Input, kInputs));
    EXPECT_EQ("I2;I3;I1;0;0;0;0;0;", connections());
}

TEST_F(RoomHarness, DeletedRoomLeavesThePhysicalPorts)
{
    // Destroying the room removes its logical ports from every physical port.
    room.reset();
    EXPECT_TRUE(in(1)->getLogicalPorts().empty());
    EXPECT_TRUE(out(8)->getLogicalPorts().empty());
}

TEST_F(RoomHarness, VcpCapacityIsTheOutputCount)
{
    // An IR room with physical input 3's subport 2 as logical I2 and a single output.
    std::unique_ptr<LogicalCrosspoint> ir = makeRoom(LayerType_ir, "I1;I3.2;", "O1;");
    // Nine VCPs are refused and leave none. V1.1 and V33 are refused as well, while eight VCPs
    // including V32 are accepted.
    EXPECT_EQ(4u, ir->loadAssignList(PortDirection::Vcp, "V1;V2;V3;V4;V5;V6;V7;V8;V9;"));
    EXPECT_EQ(0u, ir->getPortCount(PortDirection::Vcp));
    EXPECT_EQ(4u, ir->loadAssignList(PortDirection::Vcp, "V1.1;"));
    EXPECT_EQ(4u, ir->loadAssignList(PortDirection::Vcp, "V33;"));
    ASSERT_EQ(0u, ir->loadAssignList(PortDirection::Vcp, "V1;V2;V3;V4;V5;V6;V7;V32;"));
    EXPECT_EQ("V1=V1 V2=V2 V3=V3 V4=V4 V5=V5 V6=V6 V7=V7 V8=V32", mapping(*ir, PortDirection::Vcp));
    EXPECT_EQ("I1=I1 I2=I3.2", mapping(*ir, PortDirection::Input));
    // IR has two subports, so I3.3 is refused.
    EXPECT_EQ(4u, ir->loadAssignList(PortDirection::Input, "I3.3;")); // two sub-ports on IR

    // Inputs, outputs and VCPs are all sources and destinations there.
    EXPECT_EQ(2 + 1 + 8, ir->getSourceListSize());
    EXPECT_EQ(1 + 2 + 8, ir->getDestinationListSize());
    EXPECT_STREQ("O1", ir->getDestinationPorts().front()->getName());
    EXPECT_STREQ("I1", ir->getSourcePorts().front()->getName());
    ir.reset();
}

} // namespace

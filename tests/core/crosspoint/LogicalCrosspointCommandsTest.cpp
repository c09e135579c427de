// The switching commands of a room layer on the 8x8 VIDEO layer, with every result code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RoomHarness.hpp"

namespace {

// Connection status of all 8 destinations with no source: "0" per destination, each item ended by
// ';'.
constexpr const char* kNone = "0;0;0;0;0;0;0;0;";
// All 8 destinations fed by I1.
constexpr const char* kAllI1 = "I1;I1;I1;I1;I1;I1;I1;I1;";
constexpr const char* kPlain = "T-;T-;T-;T-;T-;T-;T-;T-;"; // nothing muted or locked, no status
constexpr const char* kEveryDestination = "uI1;uI2;uI3;uI4;uI5;uI6;uI7;uI8;";
constexpr const char* kUnmuteSources = "u;u;u;u;u;u;u;u;";

// destinations and sources default to kPlain, so most rows give only the label, setup, command,
// code and connection status.
struct CommandCase {
    const char* label;
    // Run in order before the command; asserted to answer 0, with the failing step printed, so
    // that a bad row points at its setup rather than at the command.
    std::vector<const char*> setup; // each must answer 0
    const char* command;
    // The command's answer, 0 on success; each row's number is compared as written.
    Qx3ErrorCode code;
    const char* connections;           // DestinationConnectionStatus afterwards
    const char* destinations = kPlain; // DestinationPortStatus afterwards
    const char* sources = kPlain;      // SourcePortStatus afterwards
};

class Commands : public RoomHarness, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(Commands, AnswerTheirCodeAndLeaveTheirState)
{
    const CommandCase& c = GetParam();
    for (const char* step : c.setup) {
        ASSERT_EQ(0u, command(step)) << step;
    }
    EXPECT_EQ(c.code, command(c.command));
    EXPECT_EQ(c.connections, connections());
    EXPECT_EQ(c.destinations, portStatus(PortRole::Destination));
    EXPECT_EQ(c.sources, portStatus(PortRole::Source));
    // Nothing is left queued for a later commit, and the XP nodes are told at once again.
    EXPECT_TRUE(PhysicalCrosspoint::notifyImmediately);
    // A commit right after answers 0 and changes no connection, so the command left nothing
    // queued.
    EXPECT_EQ(0u, room->commit());
    EXPECT_EQ(c.connections, connections());
}

// Items are split on ';' and each item is applied on its own. In RefusedItemDoesNotStopTheOthers,
// I99 answers 2 while I1:O1 and I2:O3 still take effect. Blanks inside a name are dropped, so "O
// 2" reads as O2. Source 0 disconnects the destination. A destination is not switched when it is
// locked or when its current source is locked, and a locked source cannot be switched anywhere;
// all three answer 7 and keep the old connection.
INSTANTIATE_TEST_SUITE_P(
    Switch, Commands,
    ::testing::Values(
        CommandCase{"Empty", {}, "switch ", 1, kNone},
        CommandCase{"EmptySourcePart", {}, "switch :O1", 1, kNone},
        CommandCase{"TwoColons", {}, "switch I1:O2:O3", 1, kNone},
        CommandCase{"TwoDestinations", {}, "switch I1:O2,O3", 1, kNone},
        CommandCase{"CommaForColon", {}, "switch I5,O3", 1, kNone},
        CommandCase{"UnknownInput", {}, "switch I9:O1", 2, kNone},
        CommandCase{"UnknownOutput", {}, "switch I1:O9", 2, kNone},
        CommandCase{"TwoSourcesForOneSlot", {}, "switch I1,I2:O1", 4, kNone},
        CommandCase{"LongDestinationName", {}, "switch I1:O123456", 4, kNone},
        CommandCase{"BlanksInTheDestination", {}, "switch I1: O 2", 0, "0;I1;0;0;0;0;0;0;"},
        CommandCase{
            "RefusedItemDoesNotStopTheOthers", {}, "switch I1:O1;I99:O2;I2:O3", 2, "I1;0;I2;0;0;0;0;0;"},
        CommandCase{"ReplacesTheSource", {"switch I2:O3"}, "switch I5:O3;I5:O4", 0, "0;0;I5;I5;0;0;0;0;"},
        CommandCase{"ZeroDisconnects", {"switch I5:O3"}, "switch 0:O3", 0, kNone},
        CommandCase{"LockedDestination",
                    {"switch I2:O1", "lockDestination O1"},
                    "switch I1:O1",
                    7,
                    "I2;0;0;0;0;0;0;0;",
                    "L-;T-;T-;T-;T-;T-;T-;T-;"},
        CommandCase{"DestinationFedByALockedSource",
                    {"switch I2:O1", "lockSource I2"},
                    "switch I1:O1",
                    7,
                    "I2;0;0;0;0;0;0;0;",
                    kPlain,
                    "T-;L-;T-;T-;T-;T-;T-;T-;"},
        CommandCase{
            "LockedSource", {"lockSource I1"}, "switch I1:O1", 7, kNone, kPlain, "L-;T-;T-;T-;T-;T-;T-;T-;"}),
    [](const ::testing::TestParamInfo<CommandCase>& testInfo) { return std::string(testInfo.param.label); });

// switchAll connects the one source to every destination that is not locked, and "0" disconnects
// every unlocked one. In SkipsLockedDestinations, O2 keeps I2. A trailing blank makes the name
// unknown and answers 2. When every destination is locked, nothing changes and the answer is 2. A
// locked source answers 7.
INSTANTIATE_TEST_SUITE_P(
    SwitchAll, Commands,
    ::testing::Values(
        CommandCase{"OneSource", {}, "switchAll I3", 0, "I3;I3;I3;I3;I3;I3;I3;I3;"},
        CommandCase{"SkipsLockedDestinations",
                    {"switch I2:O2", "lockDestination O2"},
                    "switchAll I3",
                    0,
                    "I3;I2;I3;I3;I3;I3;I3;I3;",
                    "T-;L-;T-;T-;T-;T-;T-;T-;"},
        CommandCase{"ZeroDisconnectsTheUnlocked",
                    {"switchAll I3", "lockDestination O4"},
                    "switchAll 0",
                    0,
                    "0;0;0;I3;0;0;0;0;",
                    "T-;T-;T-;L-;T-;T-;T-;T-;"},
        CommandCase{"TrailingBlank", {}, "switchAll I1 ", 2, kNone},
        CommandCase{"UnknownSource", {}, "switchAll I9", 2, kNone},
        CommandCase{
            "LockedSource", {"lockSource I3"}, "switchAll I3", 7, kNone, kPlain, "T-;T-;L-;T-;T-;T-;T-;T-;"},
        CommandCase{"EveryDestinationLocked",
                    {"lockDestination O1;O2;O3;O4;O5;O6;O7;O8"},
                    "switchAll I1",
                    2,
                    kNone,
                    "L-;L-;L-;L-;L-;L-;L-;L-;"}),
    [](const ::testing::TestParamInfo<CommandCase>& testInfo) { return std::string(testInfo.param.label); });

// Items name one source per destination in order, item 1 for O1. "0" disconnects and an empty item
// leaves that destination alone. Traced: after switchAll I5, "I2;0;;I1" gives O1=I2, O2 none, O3
// still I5, O4=I1 and the rest still I5. An unknown item does not stop later ones: "I9;I1" still
// feeds O2 from I1. Items past the eighth are not applied; the first eight still connect, and the
// answer is 4 for a valid surplus or 2 for an unknown one.
INSTANTIATE_TEST_SUITE_P(
    SwitchMulti, Commands,
    ::testing::Values(
        CommandCase{"OneSourceListPerDestination",
                    {"switchAll I5"},
                    "switchMulti I2;0;;I1",
                    0,
                    "I2;0;I5;I1;I5;I5;I5;I5;"},
        CommandCase{"Empty", {}, "switchMulti ", 1, kNone},
        CommandCase{"UnknownSource", {}, "switchMulti I9;I1", 2, "0;I1;0;0;0;0;0;0;"},
        CommandCase{"SurplusItem", {}, "switchMulti I1;I1;I1;I1;I1;I1;I1;I1;I2;I3", 4, kAllI1},
        CommandCase{
            "RefusedSurplusItemOnlyRecords", {}, "switchMulti I1;I1;I1;I1;I1;I1;I1;I1;I9", 2, kAllI1}),
    [](const ::testing::TestParamInfo<CommandCase>& testInfo) { return std::string(testInfo.param.label); });

// "source:destination" connects and "x" disconnects. A destination that already has a source
// answers 3 unless it is marked with '-', which first drops its current source. A '-' on the
// source also drops that source's other connections: in ExclusiveBoth, I1 leaves O5 for O2. In
// RefusedItemDropsItsQueue, O2 is already fed by I1, so the item answers 3 and I1 also stays on
// O5, yet I3:O4 still connects. In EveryPair, I1 fills O3 and O4 first, so the I2 pairs find them
// full. Names are case-sensitive, and an empty command answers 0.
INSTANTIATE_TEST_SUITE_P(
    Connect, Commands,
    ::testing::Values(
        CommandCase{"Empty", {}, "connect ", 0, kNone},
        CommandCase{"NoSeparator", {}, "connect I1O2", 4, kNone},
        CommandCase{"LongName", {}, "connect I1:O123456", 4, kNone},
        CommandCase{"Pair", {}, "connect I1:O2", 0, "0;I1;0;0;0;0;0;0;"},
        CommandCase{"FullDestination", {"switch I4:O2"}, "connect I1:O2", 3, "0;I4;0;0;0;0;0;0;"},
        CommandCase{"ExclusiveDestination", {"switch I4:O2"}, "connect I1:-O2", 0, "0;I1;0;0;0;0;0;0;"},
        CommandCase{
            "ExclusiveDestinationAlreadyFed", {"switch I1:O2"}, "connect I1:-O2", 3, "0;I1;0;0;0;0;0;0;"},
        CommandCase{"ExclusiveBoth", {"switch I1:O5"}, "connect -I1:-O2", 0, "0;I1;0;0;0;0;0;0;"},
        CommandCase{"RefusedItemDropsItsQueue",
                    {"switch I1:O2;I1:O5"},
                    "connect -I1:-O2;I3:O4",
                    3,
                    "0;I1;0;I3;I1;0;0;0;"},
        CommandCase{"EveryPair", {}, "connect I1,I2:O3,O4", 3, "0;0;I1;I1;0;0;0;0;"},
        CommandCase{"Disconnect", {"switch I1:O2"}, "connect I1xO2", 0, kNone},
        CommandCase{"DisconnectUnconnected", {}, "connect I1xO2", 2, kNone},
        CommandCase{
            "DisconnectExclusiveDestination", {"switch I1:O2"}, "connect I1x-O2", 1, "0;I1;0;0;0;0;0;0;"},
        CommandCase{"LowerCaseName", {}, "connect i1:O2", 2, kNone},
        CommandCase{"OutputAsSource", {}, "connect O1:O2", 6, kNone},
        CommandCase{"InputAsDestination", {}, "connect I1:I2", 6, kNone},
        CommandCase{
            "LockedSource", {"lockSource I1"}, "connect I1:O2", 7, kNone, kPlain, "L-;T-;T-;T-;T-;T-;T-;T-;"},
        CommandCase{"LockedDestination",
                    {"lockDestination O2"},
                    "connect I1:O2",
                    7,
                    kNone,
                    "T-;L-;T-;T-;T-;T-;T-;T-;"},
        CommandCase{"ExclusiveDestinationFedByALockedSource",
                    {"switch I1:O2", "lockSource I1"},
                    "connect I3:-O2",
                    7,
                    "0;I1;0;0;0;0;0;0;",
                    kPlain,
                    "L-;T-;T-;T-;T-;T-;T-;T-;"}),
    [](const ::testing::TestParamInfo<CommandCase>& testInfo) { return std::string(testInfo.param.label); });

// Muting an already muted destination, or a locked one, answers 2 and leaves it as it was. A name
// that is too long ends the list without an error: O1 is muted and O2 is not. Muting a source
// keeps its connection. Locking a muted destination shows "U-" in its status, and unlocking
// returns it to "T-".
INSTANTIATE_TEST_SUITE_P(
    MuteAndLock, Commands,
    ::testing::Values(
        CommandCase{"MuteDestinations", {}, "muteDestination O1;O2", 0, kNone, "M-;M-;T-;T-;T-;T-;T-;T-;"},
        CommandCase{"MuteMutedDestinations",
                    {"muteDestination O1;O2"},
                    "muteDestination O1;O2",
                    2,
                    kNone,
                    "M-;M-;T-;T-;T-;T-;T-;T-;"},
        CommandCase{
            "LongNameEndsTheList", {}, "muteDestination O1;O12345;O2", 0, kNone, "M-;T-;T-;T-;T-;T-;T-;T-;"},
        CommandCase{"MuteSkipsLockedPorts",
                    {"lockDestination O1"},
                    "muteDestination O1",
                    2,
                    kNone,
                    "L-;T-;T-;T-;T-;T-;T-;T-;"},
        CommandCase{"UnmuteUnknownName", {}, "unmuteDestination O9", 2, kNone},
        CommandCase{"UnmuteSource", {"muteSource I2"}, "unmuteSource I2", 0, kNone},
        CommandCase{"MuteSourceKeepsItsConnection",
                    {"switch I1:O1"},
                    "muteSource I1",
                    0,
                    "I1;0;0;0;0;0;0;0;",
                    kPlain,
                    "M-;T-;T-;T-;T-;T-;T-;T-;"},
        CommandCase{
            "LockTwice", {"lockDestination O1"}, "lockDestination O1", 2, kNone, "L-;T-;T-;T-;T-;T-;T-;T-;"},
        CommandCase{"UnlockLocked", {"lockDestination O1"}, "unlockDestination O1", 0, kNone},
        CommandCase{
            "LockMuted", {"muteDestination O1"}, "lockDestination O1", 0, kNone, "U-;T-;T-;T-;T-;T-;T-;T-;"},
        CommandCase{"UnlockSource", {"lockSource I8"}, "unlockSource I8", 0, kNone}),
    [](const ::testing::TestParamInfo<CommandCase>& testInfo) { return std::string(testInfo.param.label); });

// The text is "sources|destinations" with one item per port. A source item is 'm' (mute) or 'u'
// (unmute); a destination item is the mark followed by a source name or 0. Traced for Preset: I1
// is muted and I2 unmuted, O3 is muted and fed by I3, and O4 is unmuted and disconnected. preset
// answers 4 and applies nothing when a part has the wrong length, a mark is unknown, or an item is
// bare or empty. salvo instead skips such items and keeps what they would have changed. An unknown
// name, such as EE, and a locked destination both keep their old source.
INSTANTIATE_TEST_SUITE_P(
    Presets, Commands,
    ::testing::Values(
        CommandCase{"Preset",
                    {"switchAll I8", "muteDestination O4", "muteSource I2"},
                    "preset m;u;u;u;u;u;u;u;|uI1;uI2;mI3;u0;uI5;uI6;uI7;uI8;",
                    0,
                    "I1;I2;I3;0;I5;I6;I7;I8;",
                    "T-;T-;M-;T-;T-;T-;T-;T-;",
                    "M-;T-;T-;T-;T-;T-;T-;T-;"},
        CommandCase{
            "SourceTextOfTheWrongLength", {}, "preset u;u;|uI1;uI2;uI3;uI4;uI5;uI6;uI7;uI8;", 4, kNone},
        CommandCase{
            "UnmarkedSourceItem", {}, "preset m;x;u;u;u;u;u;u;|uI1;uI2;uI3;uI4;uI5;uI6;uI7;uI8;", 4, kNone},
        CommandCase{"SalvoIgnoresTheUnmarkedItem",
                    {},
                    "salvo m;x;u;u;u;u;u;u;|uI1;uI2;uI3;uI4;uI5;uI6;uI7;uI8;",
                    0,
                    "I1;I2;I3;I4;I5;I6;I7;I8;",
                    kPlain,
                    "M-;T-;T-;T-;T-;T-;T-;T-;"},
        CommandCase{"BareDestinationMarkTakesNothing",
                    {},
                    "preset m;u;u;u;u;u;u;u;|u;uI2;uI3;uI4;uI5;uI6;uI7;uI8;",
                    4,
                    kNone},
        CommandCase{
            "EmptyDestinationItem", {}, "preset u;u;u;u;u;u;u;u;|;uI2;uI3;uI4;uI5;uI6;uI7;uI8;", 4, kNone},
        CommandCase{"UnknownNameLeavesItsDestination",
                    {"switchAll I8"},
                    "preset u;u;u;u;u;u;u;u;|uI1;uEE;uI3;uI4;uI5;uI6;uI7;uI8;",
                    0,
                    "I1;I8;I3;I4;I5;I6;I7;I8;"},
        CommandCase{"LockedDestinationStays",
                    {"switchAll I8", "lockDestination O2"},
                    "preset u;u;u;u;u;u;u;u;|uI1;mI2;uI3;uI4;uI5;uI6;uI7;uI8;",
                    0,
                    "I1;I8;I3;I4;I5;I6;I7;I8;",
                    "T-;L-;T-;T-;T-;T-;T-;T-;"},
        CommandCase{"SalvoKeepsWhatItDoesNotName",
                    {"switchAll I8"},
                    "salvo ;;;;;;;;|I1;;mI3;;;;;;",
                    0,
                    "I1;I8;I3;I8;I8;I8;I8;I8;",
                    "T-;T-;M-;T-;T-;T-;T-;T-;"}),
    [](const ::testing::TestParamInfo<CommandCase>& testInfo) { return std::string(testInfo.param.label); });

TEST_F(RoomHarness, BatchCommandsRefreshTheXpNodeOnce)
{
    // Three switch items refresh the XP node's connection status once, not once per item.
    ASSERT_EQ(0u, command("switch I5:O3;I5:O4;I6:O5"));
    EXPECT_EQ(std::vector<std::string>{"DestinationConnectionStatus"}, xp.calls());
    // Clearing between commands makes each check see only that command's calls.
    xp.clear();
    // The refresh happens once even when the command answers 4 for its surplus ninth item.
    ASSERT_EQ(4u, command("switchMulti I1;I1;I1;I1;I1;I1;I1;I1;I1"));
    EXPECT_EQ(std::vector<std::string>{"DestinationConnectionStatus"}, xp.calls());
    xp.clear();
    // A single batch tells the node from inside its execution.
    ASSERT_EQ(0u, command("muteDestination O1"));
    EXPECT_EQ(std::vector<std::string>{"DestinationPortStatus"}, xp.calls());
}

TEST_F(RoomHarness, TextPieces)
{
    // Turns the String pieces into std::string so the lists compare with EXPECT_EQ.
    const auto texts = [](const std::vector<String>& items) {
        std::vector<std::string> out;
        for (const String& item : items) {
            out.emplace_back(item.c_str());
        }
        return out;
    };
    using Texts = std::vector<std::string>;
    // Empty items are kept at the start and in the middle, blanks are kept, a single trailing
    // separator adds no item, and empty text gives no items at all.
    EXPECT_EQ((Texts{"a", "", "b"}), texts(LogicalCrosspoint::splitText("a;;b", ';')));
    EXPECT_EQ((Texts{"a"}), texts(LogicalCrosspoint::splitText("a;", ';')));
    EXPECT_EQ((Texts{"", "a", " "}), texts(LogicalCrosspoint::splitText(";a; ", ';')));
    EXPECT_EQ(Texts{}, texts(LogicalCrosspoint::splitText("", ';')));

    bool ok = false;
    // Unlike splitText, empty text gives one empty token.
    EXPECT_EQ((Texts{""}), texts(LogicalCrosspoint::splitTokens("", ok)));
    EXPECT_TRUE(ok);
    // Blanks are removed, an empty token between commas is kept and the trailing comma adds
    // nothing.
    EXPECT_EQ((Texts{"I1", "", "O12"}), texts(LogicalCrosspoint::splitTokens(" I 1,,O12,", ok)));
    EXPECT_TRUE(ok);
    // An overlong token stops the split with ok false; only the tokens before it are returned, so
    // I2 is lost.
    EXPECT_EQ((Texts{"I1"}), texts(LogicalCrosspoint::splitTokens("I1,O12345,I2", ok)));
    EXPECT_FALSE(ok);
}

// A layer without a mute function refuses mutes; one destination per source (USB-KVM) makes
// a preset's second use of a source fail in the batch, which is logged and answered.
TEST_F(RoomHarness, LayerLimitsReachTheCommands)
{
    std::unique_ptr<LogicalCrosspoint> serial = makeRoom(LayerType_serial, "I1;I2;", "O1;O2;");
    // The Serial layer has no mute, so mutes answer 6, and switchAll answers 6 there as well.
    EXPECT_EQ(6u, command(*serial, "muteDestination O1"));
    EXPECT_EQ(6u, command(*serial, "switchAll I1"));
    // Fully bidirectional: the connection is kept both ways.
    EXPECT_EQ(0u, command(*serial, "switch I1:O2"));
    // The destination list holds the outputs and then the inputs, so the status reads O1 none, O2
    // fed by I1, I1 fed by O2 and I2 none.
    EXPECT_EQ("0;I1;O2;0;", connections(*serial));
    // Its source mark 'm' asks for a mute the layer lacks, so the preset answers 6.
    EXPECT_EQ(6u, command(*serial, "preset m;u;u;u;|u0;u0;u0;u0;"));
    serial.reset();

    std::unique_ptr<LogicalCrosspoint> kvm = makeRoom(LayerType_usbKvm, "I1;I2;", "O1;O2;");
    // USB-KVM allows one destination per source, so the second use of I1 fails when the batch
    // commits: the answer is 3, O1 has I1 and O2 stays empty.
    EXPECT_EQ(3u, command(*kvm, "preset u;u;|uI1;uI1;"));
    EXPECT_EQ("I1;0;", connections(*kvm));
    // The failed commit is told by the answer alone.
    EXPECT_TRUE(log.lines().empty());
    kvm.reset();
}

} // namespace

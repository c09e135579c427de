/*
 * Drives the QX2 command processor end to end against a media room harness. Each request goes
 * through ask(), which wraps it in a message for the room MEDIA, lets the processor parse, execute
 * and answer it, and returns the answer text. SetUp installs this fixture's executor, log and UID
 * record as process-wide instances and selects the 8x8 frame; TearDown clears them in reverse
 * order. The tests compare exact answer strings, then read the crosspoint and port state to see
 * what was really switched, muted or locked. A separate test covers frame selection by part
 * number.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MediaRoomHarness.hpp"
#include "Qx2Answers.hpp"
#include "RecordingLog.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "hardware/UidRecord.hpp"
#include "protocols/qx2/EzrQx2CommandExecutor.hpp"
#include "protocols/qx2/QX2CommandProcessor.hpp"
#include "protocols/qx2/Qx2ProtocolMessage.hpp"
#include "rooms/CrosspointManagementInterface.hpp"
#include "rooms/PresetNameNode.hpp"
#include "rooms/RoomNameNode.hpp"

namespace {

// The QX2 processor's parse, execute and answer on a real logical crosspoint of an 8x8 frame.
class Qx2ExecutorTest : public MediaRoomHarness {
protected:
    void SetUp() override
    {
        // The harness must build the room first, since the preset below is recorded into its room
        // node.
        MediaRoomHarness::SetUp();
        // Stores the preset that AnswersExactly loads with {%Morning}, which, as that test checks,
        // makes input 2 feed output 3.
        recordMorningPreset(*roomNode_, *room);
        Qx2CommandExecutorInterface::setInstance(&executor_);
        Qx2CommandExecutorInterface::setLog(&qx2Log_);
        UidRecord::setInstance(&record_.record);
        // The 8x8 frame matches the eight per-output fields of the VC and VM answers below.
        selectFrameDescriptor(frame8x8PartNumber);
    }

    void TearDown() override
    {
        // Reverse of SetUp: each pointer refers to a member of this fixture, which is destroyed
        // with it.
        UidRecord::setInstance(nullptr);
        Qx2CommandExecutorInterface::setLog(nullptr);
        Qx2CommandExecutorInterface::setInstance(nullptr);
        MediaRoomHarness::TearDown();
    }

    std::string ask(const std::string& request)
    {
        // No sender is given, and the room is named MEDIA, the room the harness builds. The answer
        // is read back from the same message after handle().
        Qx2ProtocolMessage message(request.c_str(), nullptr);
        message.setRoomName(String("MEDIA"));
        processor_.handle(&message);
        return message.text().c_str();
    }

    static PhysicalPort* audioOut(uint16_t number)
    {
        // Output port of the forward audio layer, so audio mutes can be checked next to those read
        // through out().
        return physical(LayerType_fwdAudio)->getPort(PortDirection::Output, number, 0);
    }

    EzrQx2CommandExecutor executor_;
    QX2CommandProcessor processor_;
    Qx2Record record_;
    RecordingLog qx2Log_;
};

TEST_F(Qx2ExecutorTest, AnswersExactly)
{
    // Each fixed query must come back byte for byte, and the streamed request names the one that
    // failed.
    for (const Qx2Exchange& e : kQx2Queries) {
        EXPECT_EQ(ask(e.request), e.answer) << e.request;
    }
    // Before the preset is loaded, input 2 does not feed output 3, so the later true comes from
    // the load.
    EXPECT_FALSE(feeds(*physical(), 2, 3));
    EXPECT_EQ(ask("{%Morning}"), "(LPRMorning)\r\n");
    EXPECT_TRUE(feeds(*physical(), 2, 3));
}

TEST_F(Qx2ExecutorTest, BuildTimeHasTheCompilerStampForm)
{
    const std::string answer = ask("{CT}");
    // rfind from position 0 can only match at the start, so this is a prefix check.
    EXPECT_EQ(answer.rfind("(Compiled: ", 0), 0u);
    // The compiler's date and time stamps have fixed widths, so any stamp of this form has the
    // sample's length and the sample's contents do not matter.
    EXPECT_EQ(answer.size(), std::string("(Compiled: Jun 26 2026 11:27:08)\r\n").size());
}

TEST_F(Qx2ExecutorTest, SwitchesOnTheLayersNamed)
{
    // With no layer letters, the switch lands on the layer that ?n and VC report, not on the A
    // layer.
    EXPECT_EQ(ask("{1@3}"), "(O03 I01)\r\n");
    EXPECT_EQ(ask("{?3}"), "(O03 I01)\r\n");
    // A switches only the A layer, so ?4, which reports the other layer, still shows I00.
    EXPECT_EQ(ask("{2@4 A}"), "(O04 I02)\r\n");
    EXPECT_EQ(ask("{?4}"), "(O04 I00)\r\n");
    // One two-digit input per output, outputs 1 to 8: after 1@3 the third field is 01. VC A shows
    // the A layer, with 02 in the fourth field from 2@4 A.
    EXPECT_EQ(ask("{VC}"), "(ALL 00 00 01 00 00 00 00 00 )\r\n");
    EXPECT_EQ(ask("{VC A}"), "(ALLA 00 00 00 02 00 00 00 00 )\r\n");
    // The command word is accepted in lower case, and VA asks for both layers, giving one line
    // each.
    EXPECT_EQ(ask("{vc VA}"), "(ALL 00 00 01 00 00 00 00 00 )\r\n(ALLA 00 00 00 02 00 00 00 00 )\r\n");
    EXPECT_EQ(ask("{6@5 VA}"), "(O05 I06)\r\n");
    EXPECT_EQ(ask("{?5}"), "(O05 I06)\r\n");
    // Input 0 disconnects output 3.
    EXPECT_EQ(ask("{0@3}"), "(O03 I00)\r\n");
    EXPECT_EQ(ask("{?3}"), "(O03 I00)\r\n");
}

TEST_F(Qx2ExecutorTest, LowerCaseLayerLettersSwitchNothingButAreLogged)
{
    // The answer reads as if the switch happened, so only ?3 and the log show that the lower-case
    // letters were ignored.
    EXPECT_EQ(ask("{1@3 va}"), "(O03 I01)\r\n");
    EXPECT_EQ(ask("{?3}"), "(O03 I00)\r\n");
    ASSERT_FALSE(qx2Log_.lines().empty());
    EXPECT_EQ(qx2Log_.lines().back().source, "QX2");
}

TEST_F(Qx2ExecutorTest, SwitchToAllOutputs)
{
    // O as the destination means every output. Output 8, the last one of the 8x8 frame, checks the
    // far end.
    EXPECT_EQ(ask("{5@O}"), "(I05 ALL)\r\n");
    EXPECT_EQ(ask("{?8}"), "(O08 I05)\r\n");
    // Lower-case o works too, and output 1 checks the near end.
    EXPECT_EQ(ask("{4@o}"), "(I04 ALL)\r\n");
    EXPECT_EQ(ask("{?1}"), "(O01 I04)\r\n");
}

TEST_F(Qx2ExecutorTest, MutesAndLocks)
{
    // The answer gives 1 for set and 0 for cleared, then MT or LO, then the two-digit output.
    EXPECT_EQ(ask("{#3}"), "(1MT03)\r\n");
    EXPECT_TRUE(out(3)->isMuted(PortRole::Destination));
    // VM gives one mute flag per output, here set for output 3.
    EXPECT_EQ(ask("{VM}"), "(MUT 0 0 1 0 0 0 0 0 )\r\n");
    EXPECT_EQ(ask("{+3}"), "(0MT03)\r\n");
    EXPECT_FALSE(out(3)->isMuted(PortRole::Destination));
    EXPECT_EQ(ask("{#>3}"), "(1LO03)\r\n");
    EXPECT_TRUE(out(3)->isLocked(PortRole::Destination));
    // A locked output refuses switches: the answer says so and the log has it.
    EXPECT_EQ(ask("{1@3}"), "(1LO03)\r\n");
    // The refused switch wrote to the log.
    EXPECT_FALSE(qx2Log_.lines().empty());
    EXPECT_EQ(ask("{+<3}"), "(0LO03)\r\n");
    EXPECT_FALSE(out(3)->isLocked(PortRole::Destination));
    // After the unlock, the same switch goes through.
    EXPECT_EQ(ask("{1@3}"), "(O03 I01)\r\n");
}

// A mute of a locked output is refused, and control systems read that from the answer: it
// says the output is locked and leaves that layer's mute as it was.
TEST_F(Qx2ExecutorTest, MuteOfALockedOutputAnswersLocked)
{
    struct Case {
        const char* lock; // run first
        const char* mute;
        const char* answer;
        bool videoMuted; // output 3 of each layer afterwards
        bool audioMuted;
    };
    // No letters lock or mute the layer read by out(). Case 3 locks only A, so the plain mute
    // succeeds. In case 2 the VA mute is answered locked, yet it still mutes the unlocked A layer.
    const Case cases[] = {
        {"{#>3}", "{#3}", "(1LO03)\r\n", false, false},
        {"{#>3}", "{#3 VA}", "(1LO03)\r\n", false, true}, // the unlocked layer mutes
        {"{#>3 A}", "{#3}", "(1MT03)\r\n", true, false},
        {"{#>3 A}", "{#3 A}", "(1LO03)\r\n", false, false},
    };
    for (const Case& c : cases) {
        // Each round starts by unmuting both layers, because cases 2 and 3 leave a layer muted.
        // ASSERT stops the loop if that reset fails, since every check after it depends on it.
        ASSERT_EQ(ask("{+3 VA}"), "(0MT03)\r\n") << c.lock << " " << c.mute;
        ask(c.lock);
        EXPECT_EQ(ask(c.mute), c.answer) << c.lock << " " << c.mute;
        EXPECT_EQ(out(3)->isMuted(PortRole::Destination), c.videoMuted) << c.lock << " " << c.mute;
        EXPECT_EQ(audioOut(3)->isMuted(PortRole::Destination), c.audioMuted) << c.lock << " " << c.mute;
        // Unlocks both layers, so that the next case's lock starts from an unlocked output.
        ASSERT_EQ(ask("{+<3 VA}"), "(0LO03)\r\n");
    }

    // Muted, then locked: the unmute is refused in the same words.
    EXPECT_EQ(ask("{#3}"), "(1MT03)\r\n");
    EXPECT_EQ(ask("{#>3}"), "(1LO03)\r\n");
    EXPECT_EQ(ask("{+3}"), "(1LO03)\r\n");
    // The refused unmute leaves the mute in place.
    EXPECT_TRUE(out(3)->isMuted(PortRole::Destination));
}

TEST_F(Qx2ExecutorTest, OverlongPresetNameNamesNoPreset)
{
    // 64 characters, one more than the name of the preset created below.
    const std::string name(64, 'P');
    // Asserted because both checks below depend on this preset existing.
    ASSERT_EQ(0u, roomNode_->getPresetNode()->createPreset(name.substr(0, 63).c_str(), {"VIDEO"}));
    // The 64-character name is not cut down to match the 63-character preset; it is answered
    // ERR04.
    EXPECT_EQ(ask("{%" + name + "}"), "(ERR04)\r\n");
    // The exact name loads the preset, and the answer carries only the start of the name, not all
    // 63 characters.
    EXPECT_EQ(ask("{%" + name.substr(0, 63) + "}"), "(LPRPPPPPPPPPPPP)\r\n");
}

TEST_F(Qx2ExecutorTest, NoRoomAnswersEmpty)
{
    // With no crosspoint management installed, the room MEDIA cannot be found.
    CrosspointManagementInterface::install(nullptr);
    // The answer is empty parentheses, and the reason goes only to the log.
    EXPECT_EQ(ask("{1@3}"), "()\r\n");
    ASSERT_FALSE(qx2Log_.lines().empty());
    EXPECT_EQ(qx2Log_.lines().back().text, "Specified room not found for QX2 client!");
}

TEST(FrameSelectionTest, UnknownPartNumberFallsBackTo8x8)
{
    RecordingLog log;
    setFrameSelectionLog(&log);
    // An unknown part number answers -1, yet a descriptor is still selected: the 8x8 one.
    EXPECT_EQ(selectFrameDescriptor(12345678), -1);
    ASSERT_NE(currentFrameDescriptor(), nullptr);
    EXPECT_EQ(currentFrameDescriptor()->inputCount(), 8u);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text, "Unknown frame. Falling back to 8x8.");
    // The fallback is logged once, at level 4.
    EXPECT_EQ(log.lines()[0].level, 4);
    // A known part number answers 0 and logs nothing, as the unchanged count of one line below
    // confirms.
    EXPECT_EQ(selectFrameDescriptor(60132604), 0);
    EXPECT_EQ(currentFrameDescriptor()->inputCount(), 16u);
    // Rounds up when dividing into groups of four: (16 + 3) / 4 = 19 / 4 = 4.
    EXPECT_EQ((currentFrameDescriptor()->inputCount() + 3) / 4, 4u);
    EXPECT_EQ(log.lines().size(), 1u);
    // The log is local, so its pointer is cleared before the log goes out of scope.
    setFrameSelectionLog(nullptr);
}

} // namespace

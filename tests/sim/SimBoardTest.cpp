/*
 * Tests a simulated board MCU, its frame codec and the I/O board slots of a simulated frame. The
 * codec tests check framing, checksum and stuffing errors. The SimBoard fixture works the board as
 * a byte stream: it clocks the board on a test clock, keeps every byte the board sends, cuts that
 * stream into payloads with a FrameReader, and sends its own payloads encoded with encodeFrame.
 * Each payload starts with a one-byte message type, followed by a serialized protobuf message. The
 * SimIoBoards tests drive slots through text commands and check that each port gets its own SPI
 * channel.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "EzrPbCommon/BootConfigMessage.pb.h"
#include "SimAdn4612Chips.hpp"
#include "SimBoardCodec.hpp"
#include "SimBoardMcu.hpp"
#include "SimFrameChips.hpp"
#include "SimGpioDriver.hpp"
#include "SimIoBoards.hpp"
#include "SimM21x48Chips.hpp"
#include "SimSpiMultiplexer.hpp"
#include "SimSpiRouting.hpp"
#include "hardware/FrameDescriptor.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using TimePoint = std::chrono::steady_clock::time_point;

TEST(SimBoardCodec, KnownFramesBothWays)
{
    // The last byte of the wire is dropped before decodeFrame, here and at the 254-byte case
    // below, so decodeFrame takes a frame without its trailing byte.
    const Bytes wire{0x02, 0x83, 0x02, 0x41, 0x02, 0x42, 0x00};
    EXPECT_EQ(simboard::encodeFrame({0x41, 0x00, 0x42}), wire);
    EXPECT_EQ(simboard::encodeFrame({}), (Bytes{0x01, 0x01, 0x01, 0x00}));
    Bytes payload;
    EXPECT_EQ(simboard::decodeFrame(Bytes(wire.begin(), wire.end() - 1), payload),
              simboard::FrameError::None);
    EXPECT_EQ(payload, (Bytes{0x41, 0x00, 0x42}));
    // Only the second byte differs from the valid wire above, and that alone is reported as a
    // Checksum error.
    EXPECT_EQ(simboard::decodeFrame({0x02, 0x84, 0x02, 0x41, 0x02, 0x42}, payload),
              simboard::FrameError::Checksum);
    EXPECT_EQ(simboard::decodeFrame({0x03, 0x05, 0x06}, payload), simboard::FrameError::Header);
    EXPECT_EQ(simboard::decodeFrame({0x01, 0x02, 0x02, 0x41}, payload), simboard::FrameError::Stuffing);
    // A 254-byte run with no zero byte; encoded, it must come to 259 bytes and still decode back
    // unchanged.
    Bytes long254(254, 0x11);
    Bytes encoded = simboard::encodeFrame(long254);
    EXPECT_EQ(encoded.size(), 2u + 1 + 254 + 1 + 1);
    encoded.pop_back();
    EXPECT_EQ(simboard::decodeFrame(encoded, payload), simboard::FrameError::None);
    EXPECT_EQ(payload, long254);
}

// One port model on a test clock, driven with whole exchanges.
class SimBoard : public ::testing::Test {
protected:
    Bytes clockIn(size_t n, const Bytes& tx = {})
    {
        // Filled with 0xEE so that any byte the board leaves unwritten shows up; a silent board
        // returns 0x00, as the plug test expects.
        Bytes rx(n, 0xEE);
        // An empty tx clocks the board with a null transmit pointer, so the board only talks.
        board.exchange(tx.empty() ? nullptr : tx.data(), rx.data(), n, SpiWireSegment{});
        // Every byte received is also kept in heard, so bytes clocked in during send() are parsed
        // by the next framesOut.
        heard.insert(heard.end(), rx.begin(), rx.end());
        return rx;
    }
    // The payloads of the frames the board sent so far and within n more bytes.
    std::vector<Bytes> framesOut(size_t n)
    {
        // Clocks n more bytes first, then parses all of heard at once. The reader is fresh on each
        // call and heard is emptied, so n must be large enough for every pending frame to finish
        // within this call.
        clockIn(n);
        simboard::FrameReader reader;
        std::vector<Bytes> frames;
        Bytes all;
        all.swap(heard);
        for (uint8_t byte : all) {
            if (reader.push(byte)) {
                Bytes payload;
                // Each completed frame must decode cleanly; a damaged one fails the test here but
                // is still added as an empty or partial payload.
                EXPECT_EQ(reader.take(payload), simboard::FrameError::None);
                frames.push_back(payload);
            }
        }
        return frames;
    }
    void send(uint32_t type, const std::string& bytes)
    {
        // The type goes in as the first payload byte, so only its low 8 bits survive.
        std::string payload(1, static_cast<char>(type));
        payload += bytes;
        const Bytes wire = simboard::encodeFrame(Bytes(payload.begin(), payload.end()));
        // Clocks exactly the encoded length, so the board's reply bytes over that span go into
        // heard.
        clockIn(wire.size(), wire);
    }

    Bytes heard; // everything the board sent that framesOut has not cut yet
    TimePoint now{};
    // The clock lambda returns now, so the tests move time only by adding to now.
    SimBoardMcu board{false, 0, [this] { return now; }};
};

TEST_F(SimBoard, PlugSendsBootConfigRequestAndFirmwareInfoThenStatusEverySecond)
{
    // Before plug the board drives only zeros, whatever the clock.
    EXPECT_EQ(clockIn(8), Bytes(8, 0x00)) << "unplugged boards stay silent";
    board.plug(false);
    // 400 bytes are enough for both boot frames to arrive whole.
    const std::vector<Bytes> frames = framesOut(400);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0][0], 54);
    BootConfigMessage boot;
    // The payload after the type byte parses as a BootConfigMessage, and it is marked as a request
    // carrying four 20-byte hashes.
    ASSERT_TRUE(boot.ParseFromArray(frames[0].data() + 1, static_cast<int>(frames[0].size() - 1)));
    EXPECT_TRUE(boot.isbootconfigrequest());
    for (const std::string& hash : {boot.firmwarestm32hash(), boot.firmwaresii9396hash(),
                                    boot.firmwaremcdphash(), boot.firmwaretelvarahash()}) {
        EXPECT_EQ(hash.size(), 20u);
    }
    EXPECT_EQ(frames[1][0], 53);
    // Nothing more is sent without time passing.
    EXPECT_TRUE(framesOut(64).empty());
    now += std::chrono::milliseconds(1000);
    // Unanswered, the request comes again with the status.
    const std::vector<Bytes> status = framesOut(400);
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status[0][0], 54);
    EXPECT_EQ(status[1][0], 52);
}

// The messages of one type among frames, parsed.
template <typename Message> std::vector<Message> parsed(const std::vector<Bytes>& frames, uint8_t type)
{
    // Frames of other types and empty frames are skipped. A payload of the right type that does
    // not parse fails the test but still adds a default message.
    std::vector<Message> messages;
    for (const Bytes& frame : frames) {
        if (!frame.empty() && frame[0] == type) {
            messages.emplace_back();
            EXPECT_TRUE(messages.back().ParseFromArray(frame.data() + 1, static_cast<int>(frame.size() - 1)));
        }
    }
    return messages;
}

BootConfigMessage answerFor(bool isOutput, bool isHdmi, bool withAck)
{
    // isHdcpRepeater is always set, so only withoutRepeater leaves it absent. protocolVersion 1
    // and ack are added together or not at all.
    BootConfigMessage answer;
    answer.set_isoutput(isOutput);
    answer.set_ishdmi(isHdmi);
    answer.set_ishdcprepeater(true);
    if (withAck) {
        answer.set_protocolversion(1);
        answer.set_ack(true);
    }
    return answer;
}

TEST_F(SimBoard, RequestRepeatsUntilAnsweredThenTheBoardReports)
{
    board.plug(false);
    ASSERT_EQ(parsed<BootConfigMessage>(framesOut(400), 54).size(), 1u);
    // Without ack the board does not take it: it still asks.
    send(54, answerFor(false, true, false).SerializeAsString());
    EXPECT_TRUE(framesOut(64).empty());
    // At 499 ms after plug no repeat yet; one more millisecond brings it, so the repeat comes at
    // 500 ms.
    now += std::chrono::milliseconds(499);
    EXPECT_TRUE(framesOut(64).empty());
    now += std::chrono::milliseconds(1);
    const auto again = parsed<BootConfigMessage>(framesOut(400), 54);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_TRUE(again[0].isbootconfigrequest());

    send(54, answerFor(false, true, true).SerializeAsString());
    // An acked answer brings a report of type 54 at once. isNewFw and isDpPort are set explicitly
    // to false, not left absent.
    const auto report = parsed<BootConfigMessage>(framesOut(64), 54);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_FALSE(report[0].has_isbootconfigrequest());
    EXPECT_TRUE(report[0].isbootdone());
    EXPECT_TRUE(report[0].has_isnewfw());
    EXPECT_FALSE(report[0].isnewfw());
    EXPECT_TRUE(report[0].has_isdpport());
    EXPECT_FALSE(report[0].isdpport());
    // 900 ms later, well past the 500 ms repeat, no request comes, so acking stops the repeats.
    now += std::chrono::milliseconds(900);
    EXPECT_TRUE(parsed<BootConfigMessage>(framesOut(400), 54).empty()) << "answered: no more requests";
    // A second answer is checked but brings no second report.
    send(54, answerFor(true, true, true).SerializeAsString());
    EXPECT_TRUE(parsed<BootConfigMessage>(framesOut(64), 54).empty());
    // requests counts both sent requests; answers counts all three answers, the unacked one
    // included. Only the isOutput=true field of the last answer is recorded as a contradiction.
    const SimBoardMcu::Handshake handshake = board.handshake();
    EXPECT_EQ(handshake.requests, 2u);
    EXPECT_EQ(handshake.answers, 3u);
    EXPECT_TRUE(handshake.answered);
    EXPECT_EQ(handshake.contradictions, std::vector<std::string>{"isOutput=true"});
}

// One answer to a board and the exact list of contradictions it must leave; name becomes the test
// name.
struct AnswerCase {
    const char* name;
    bool oldFirmware;
    BootConfigMessage answer;
    std::vector<std::string> contradictions;
};

class SimBoardAnswer : public SimBoard, public testing::WithParamInterface<AnswerCase> {};

TEST_P(SimBoardAnswer, FieldsThatDoNotFitTheBoardAreKept)
{
    // setFirmware takes old, digest length and wrong flags, in that order, as the firmware command
    // test shows.
    board.setFirmware({GetParam().oldFirmware, 20, false});
    board.plug(false);
    // Reads and discards the boot frames so that the answer below meets a board already waiting.
    framesOut(400);
    send(54, GetParam().answer.SerializeAsString());
    EXPECT_EQ(board.handshake().contradictions, GetParam().contradictions);
}

BootConfigMessage withoutRepeater()
{
    BootConfigMessage answer = answerFor(false, true, true);
    answer.clear_ishdcprepeater();
    return answer;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimBoardAnswer,
    testing::Values(AnswerCase{"fitting", false, answerFor(false, true, true), {}},
                    AnswerCase{"oldFitting", true, answerFor(false, true, false), {}},
                    AnswerCase{
                        "wrongKind", false, answerFor(true, false, true), {"isOutput=true", "isHdmi=false"}},
                    AnswerCase{"ackAbsent", false, answerFor(false, true, false), {}},
                    AnswerCase{"ackToAnOldBoard", true, answerFor(false, true, true), {"ack=true"}},
                    AnswerCase{"noRepeater", false, withoutRepeater(), {"isHdcpRepeater=absent"}}),
    [](const testing::TestParamInfo<AnswerCase>& caseInfo) { return caseInfo.param.name; });

TEST_F(SimBoard, FirmwareKindsShapeTheRequestAndTheReport)
{
    // Old firmware sends a request without protocolVersion and without any of the hashes.
    board.setFirmware({true, 20, false});
    board.plug(false);
    auto request = parsed<BootConfigMessage>(framesOut(400), 54);
    ASSERT_EQ(request.size(), 1u);
    EXPECT_FALSE(request[0].has_protocolversion());
    EXPECT_FALSE(request[0].has_firmwarestm32hash());
    EXPECT_FALSE(request[0].has_firmwaretelvarahash());

    for (const size_t length : {19u, 21u}) {
        // Digest length 19 or 21 gives hashes of that length, and the request still carries
        // protocolVersion 1; wrong flags is set for what follows.
        board.setFirmware({false, length, true});
        // reboot restarts the boot so that the new firmware settings shape a fresh request.
        ASSERT_TRUE(board.reboot());
        request = parsed<BootConfigMessage>(framesOut(400), 54);
        ASSERT_EQ(request.size(), 1u);
        EXPECT_EQ(request[0].protocolversion(), 1u);
        EXPECT_EQ(request[0].firmwarestm32hash().size(), length);
        EXPECT_EQ(request[0].firmwaremcdphash().size(), length);
    }
    send(54, answerFor(false, true, true).SerializeAsString());
    const auto report = parsed<BootConfigMessage>(framesOut(64), 54);
    ASSERT_EQ(report.size(), 1u);
    // With wrong flags the report gives both flags as true, the opposite of the false values
    // reported by a board with right flags.
    EXPECT_TRUE(report[0].isnewfw()) << "wrong flags: the other kind";
    EXPECT_TRUE(report[0].isdpport());
}

TEST_F(SimBoard, HeldInResetItIsSilentAndBootsAgainOnRelease)
{
    board.plug(false);
    framesOut(400);
    send(54, answerFor(false, true, true).SerializeAsString());
    framesOut(64);
    board.holdInReset(true);
    std::string error;
    // While held in reset, sendMessage fails and gives this error text.
    EXPECT_FALSE(board.sendMessage(52, "temperature: 1", error));
    EXPECT_EQ(error, "board held in reset");
    now += std::chrono::milliseconds(3000);
    // Even after 3000 ms, past the 500 ms repeats and the one-second status, the board stays
    // silent.
    EXPECT_EQ(clockIn(64), Bytes(64, 0x00));
    // A frame sent while held is not answered now and not answered after release either.
    send(96, std::string("\x48\x01", 2));
    EXPECT_EQ(clockIn(64), Bytes(64, 0x00)) << "what it gets while held goes nowhere";

    board.holdInReset(false);
    // Release is a new boot: the request and the type 53 frame come again, and the handshake
    // counts start from zero.
    const std::vector<Bytes> frames = framesOut(400);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0][0], 54);
    EXPECT_EQ(frames[1][0], 53);
    EXPECT_EQ(board.handshake().answers, 0u) << "a new boot, a new handshake";
}

TEST_F(SimBoard, PortSettingsAreAnsweredWithTheStandby)
{
    board.plug(false);
    framesOut(400);
    // Protobuf field 1 as varint 1, which the comment gives as standby true. The board echoes the
    // same payload and records standby in its handshake.
    send(112, std::string("\x08\x01", 2)); // standby true
    const std::vector<Bytes> frames = framesOut(64);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], (Bytes{112, 0x08, 0x01}));
    EXPECT_TRUE(board.handshake().standby);
}

TEST_F(SimBoard, AnswersVideoSettingsAndEchoesTestLoopAndLogsWhatItGets)
{
    board.plug(false);
    framesOut(400);
    // Two fields, with the comment giving hdcpMode 2 and mute true. The reply read back holds only
    // the mute field.
    send(96, std::string("\x20\x02\x48\x01", 4)); // hdcpMode 2, mute true
    send(55, std::string("\x08\x07\x10\x00\x1a\x01\x41", 7));
    // The replies come in this order: the type 96 read-back, a type 42 frame, then the test-loop
    // payload echoed byte for byte.
    const std::vector<Bytes> frames = framesOut(200);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], (Bytes{96, 0x48, 0x01})) << "the mute it applied, read back";
    EXPECT_EQ(frames[1][0], 42);
    EXPECT_EQ(frames[2], (Bytes{55, 0x08, 0x07, 0x10, 0x00, 0x1a, 0x01, 0x41}));
    const auto log = board.log();
    // Both incoming frames are logged and counted. The log text names each field and its value,
    // with enum values given by name.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].type, 96u);
    EXPECT_EQ(log[0].text, "hdcpMode: HdcpMode_2_2 mute: true");
    EXPECT_EQ(board.counters().framesIn, 2u);
}

// A storm of large frames (an EDID's text is some 800 bytes) keeps the log within its text
// budget, the newest entry last; small frames are kept up to the entry count.
TEST_F(SimBoard, LogKeepsTheNewestEntriesWithinItsCountAndItsText)
{
    board.plug(false);
    framesOut(400);
    const std::string data(400, 'q');
    for (int sequence = 1; sequence <= 100; ++sequence) {
        // test loop: sequenceNumber, hadErrorOnReceive false, data (400 bytes)
        send(55,
             std::string{0x08, static_cast<char>(sequence), 0x10, 0x00, 0x1a, static_cast<char>(0x90), 0x03} +
                 data);
        // Draining after each send keeps the board's echoes from piling up in its queue.
        framesOut(600);
    }
    auto log = board.log();
    size_t text = 0;
    for (const auto& entry : log) {
        text += entry.text.size();
    }
    // Total log text stays within maxLogTextBytes, and only the oldest entries are dropped: the
    // total stays within 500 bytes of the budget, and the last entry is sequence 100.
    EXPECT_LE(text, SimBoardMcu::maxLogTextBytes);
    EXPECT_GT(text, SimBoardMcu::maxLogTextBytes - 500) << "no more dropped than needed";
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().text.rfind("sequenceNumber: 100 ", 0), 0u) << log.back().text;

    // 300 small frames fill the log by entry count; the front is then a mute entry, so every large
    // entry has been pushed out.
    for (int frame = 0; frame < 300; ++frame) {
        send(96, std::string("\x48\x01", 2)); // mute true
        framesOut(64);
    }
    log = board.log();
    EXPECT_EQ(log.size(), SimBoardMcu::maxLogEntries);
    EXPECT_EQ(log.front().text, "mute: true");
}

TEST_F(SimBoard, DamageEitherWay)
{
    board.plug(false);
    framesOut(400);
    // setDamage's first argument true acts on what the board sends, as the clocked-in bytes show;
    // false acts on what it receives, as badFramesIn shows.
    board.setDamage(true, SimBoardMcu::Damage::Header);
    std::string error;
    ASSERT_TRUE(board.sendMessage(112, "standby: true", error)) << error;
    EXPECT_EQ(clockIn(1), Bytes{0x07});
    // Clocks out the rest of the damaged frame before the next damage kind is set.
    clockIn(16);
    board.setDamage(true, SimBoardMcu::Damage::Endless);
    // Endless damage sends 0x55 on every byte clocked.
    EXPECT_EQ(clockIn(4), Bytes(4, 0x55));
    board.setDamage(true, SimBoardMcu::Damage::None);
    board.setDamage(false, SimBoardMcu::Damage::Checksum);
    // An incoming frame with a bad checksum is counted in badFramesIn and never reaches the log.
    send(96, "\x48\x01");
    EXPECT_EQ(board.counters().badFramesIn, 1u);
    EXPECT_TRUE(board.log().empty());
    // Text naming a field the message does not have fails to encode, so nothing is sent.
    EXPECT_FALSE(board.sendMessage(96, "noSuchField: 1", error));
}

TEST_F(SimBoard, FullQueueDropsWholeFramesAndCountsThem)
{
    board.plug(false);
    framesOut(400);
    std::string error;
    const std::string text =
        "sequenceNumber: 1 hadErrorOnReceive: false data: \"" + std::string(1000, 'q') + "\"";
    size_t sent = 0;
    // Each message is well over 1000 bytes once framed. Sending stops at the first drop, capped at
    // 100 tries, so exactly one frame was dropped.
    while (board.counters().framesDropped == 0 && sent < 100) {
        ASSERT_TRUE(board.sendMessage(55, text, error)) << error;
        ++sent;
    }
    ASSERT_EQ(board.counters().framesDropped, 1u);
    // maxQueuedBytes raw bytes cannot fit behind the queued frames, so the whole block is dropped
    // and counted.
    board.sendRaw(Bytes(SimBoardMcu::maxQueuedBytes, 0x11));
    EXPECT_EQ(board.counters().framesDropped, 2u) << "raw bytes that do not fit count too";
    // Draining with enough bytes for the whole queue yields every frame kept, none cut by the
    // drop.
    EXPECT_EQ(framesOut(SimBoardMcu::maxQueuedBytes + 64).size(), sent - 1) << "the frames kept arrive whole";
}

TEST(SimIoBoards, EightByEightSlotsSitOnTheirChannels)
{
    // Frame row 1 has four slots, and port 0 of the first slot sits on channel 28.
    SimFrameChips chips(1);
    SimIoBoards boards(chips.frame(), &chips);
    ASSERT_EQ(boards.slots().size(), 4u);
    EXPECT_EQ(SimIoBoards::channelOf(boards.slots()[0].address, 0), 28u);
    // An empty command lists each slot with its kind, inputs as IB and outputs as OB, numbered
    // from 1.
    EXPECT_EQ(boards.command({}), "OK IB1:hdmi IB2:hdmi OB1:hdmi OB2:hdmi");
    EXPECT_EQ(boards.command({"out", "1", "unplug"}), "OK");
    bool fitted = true;
    // Unplugging is visible through the frame chips: slotFitted then reports the slot as not
    // fitted.
    ASSERT_TRUE(chips.slotFitted(true, 1, fitted));
    EXPECT_FALSE(fitted);
    EXPECT_EQ(boards.command({"out", "1", "plug", "dp"}), "OK");
    EXPECT_EQ(boards.command({}), "OK IB1:hdmi IB2:hdmi OB1:hdmi OB2:dp");
    // The arguments after the type are joined as protobuf text for that message type.
    EXPECT_EQ(boards.command({"in", "0", "0", "send", "53", "firmwareName:", "\"x\""}), "OK");
    // Type 200 is refused with an ERR reply.
    EXPECT_EQ(boards.command({"in", "0", "0", "send", "200"}).rfind("ERR", 0), 0u);
    EXPECT_EQ(boards.command({"in", "7", "plug"}), "ERR the frame has no such board");
}

TEST(SimIoBoards, BoardsOfTheFrameKindWithTheirFirmwareAndOneResetLine)
{
    SimFrameChips chips(29);
    SimIoBoards boards(chips.frame(), &chips);
    // On row 29 the second board of each side is dp.
    EXPECT_EQ(boards.command({}), "OK IB1:hdmi IB2:dp OB1:hdmi OB2:dp");
    EXPECT_EQ(boards.command({"out", "1", "unplug"}), "OK");
    EXPECT_EQ(boards.command({"out", "1", "reboot"}), "ERR board not plugged");
    EXPECT_EQ(boards.command({"out", "1", "plug"}), "OK");
    // Plugging without a kind takes the kind the frame gives that slot, not a kind given earlier.
    EXPECT_EQ(boards.command({}), "OK IB1:hdmi IB2:dp OB1:hdmi OB2:dp")
        << "plugged again as the frame has it";

    // A firmware command with no further word reports the board's current settings. The setting
    // words change every port of the board, as ports[3] shows.
    EXPECT_EQ(boards.command({"in", "1", "firmware"}), "OK current digests=20 flags=right");
    EXPECT_EQ(boards.command({"in", "1", "firmware", "old"}), "OK");
    EXPECT_EQ(boards.command({"in", "1", "firmware", "digests", "21"}), "OK");
    EXPECT_EQ(boards.command({"in", "1", "firmware", "flags", "wrong"}), "OK");
    EXPECT_EQ(boards.command({"in", "1", "firmware"}), "OK old digests=21 flags=wrong");
    EXPECT_TRUE(boards.slot(false, 1)->ports[3]->firmware().old) << "every port of the board";
    EXPECT_EQ(boards.command({"in", "1", "firmware", "current"}), "OK");
    EXPECT_EQ(boards.command({"in", "1", "firmware"}), "OK current digests=20 flags=right");
    // Each of these has a bad value, an unknown word or a stray extra argument, and gets a reply
    // that starts with "ERR usage".
    for (const SimControl::Arguments& wrong : {SimControl::Arguments{"in", "1", "firmware", "digests", "65"},
                                               {"in", "1", "firmware", "flags", "odd"},
                                               {"in", "1", "firmware", "new"},
                                               {"in", "1", "reboot", "now"}}) {
        EXPECT_EQ(boards.command(wrong).rfind("ERR usage", 0), 0u) << wrong.back();
    }
    // A board never plugged here shows zero counts and no contradictions in its bootconfig report.
    EXPECT_EQ(boards.command({"in", "0", "2", "bootconfig"}),
              "OK requests=0 answers=0 answered=no standby=off contradictions=none");

    // One call holds every board in reset; send and console both fail until released.
    boards.holdInReset(true);
    EXPECT_EQ(boards.command({"out", "0", "0", "send", "52", "temperature:", "1"}),
              "ERR board held in reset");
    EXPECT_EQ(boards.command({"out", "0", "0", "console"}), "ERR board held in reset");
    boards.holdInReset(false);
    EXPECT_EQ(boards.command({"out", "0", "0", "send", "52", "temperature:", "1"}), "OK");
}

// On every frame row, each board port has a channel of its own, and none is a crosspoint
// chip's.
TEST(SimIoBoards, NoChannelIsSharedOnAnyFrame)
{
    // Rows 1 to 33 are each built fresh with the crosspoint chips their frame uses, attached
    // before the boards.
    for (unsigned row = 1; row <= 33; ++row) {
        SimFrameChips chips(row);
        SimSpiRouting routing(std::make_shared<SimSpiMultiplexer>());
        if (chips.frame().crosspointChipType() == 1) {
            SimM21x48Chips(chips.frame()).attach(routing, *std::make_shared<SimGpioDriver>());
        } else {
            SimAdn4612Chips().attach(routing, *std::make_shared<SimGpioDriver>());
        }
        SimIoBoards boards(chips.frame(), &chips);
        for (const SimIoBoards::Slot& slot : boards.slots()) {
            for (unsigned port = 0; port < slot.ports.size(); ++port) {
                const uint32_t channel = SimIoBoards::channelOf(slot.address, port);
                // A channel already taken, whether by a chip or by an earlier port, fails with the
                // row, slot and port. Each port is attached right after its check, so two ports on
                // one channel are caught as well.
                ASSERT_EQ(routing.modelAt(SimIoBoards::controller, channel), nullptr)
                    << "row " << row << (slot.isOutput ? " OB" : " IB") << slot.board + 1 << " port " << port
                    << " channel " << channel;
                routing.attach(SimIoBoards::controller, channel, slot.ports[port]);
            }
        }
    }
}

} // namespace

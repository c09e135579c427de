/*
 * Tests for the board message layer. A protobuf message is sent as a one-byte type followed by its
 * body, framed with a checksum into an output ring, and bytes fed into the input ring are
 * dispatched to the receiver registered for their type. Two BoardPortLink ends share one
 * RecordingLog, and carry moves bytes from one end to the other for the round-trip tests. The
 * tests pin the exact wire bytes, the space a send needs, the largest message that fits, whole
 * frames under concurrent senders, and how each kind of bad frame is counted, logged or delivered.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "EzrPbCommon/FirmwareInfoMessage.pb.h"
#include "EzrPbCommon/StatusMessage.pb.h"
#include "EzrPbCommon/TestLoopMessage.pb.h"
#include "LinkFixtures.hpp"
#include "PbMediaPort/VideoSettingsMessage.pb.h"
#include "RecordingLog.hpp"
#include "boardlink/CobsDecoder.hpp"
#include "boardlink/CobsFrameEncoder.hpp"
#include "boardlink/QxPbMessageType.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds an unframed payload: the type truncated to one byte, then the body. SerializePartial
// keeps going when required fields are missing, which lets the tests build bodies that are meant
// to fail parsing.
Bytes payloadOf(uint32_t type, const google::protobuf::MessageLite& message)
{
    Bytes payload{static_cast<uint8_t>(type)};
    const std::string body = message.SerializePartialAsString();
    payload.insert(payload.end(), body.begin(), body.end());
    return payload;
}

// Registers receivers only on link, so frames sent by board arrive there; the concurrency test
// registers its own receiver on board.
class MessageLayer : public ::testing::Test {
protected:
    MessageLayer()
    {
        link.relay().addReceiver(QxPbMessageType::Status, &status);
        link.relay().addReceiver(QxPbMessageType::FirmwareInfo, &firmware);
        link.relay().addReceiver(QxPbMessageType::VideoSettings, &settings);
    }

    RecordingLog log;
    BoardPortLink link{28, &log};
    BoardPortLink board{28, &log}; // the other end, for round trips
    RecordingReceiver<StatusMessage> status;
    RecordingReceiver<FirmwareInfoMessage> firmware;
    RecordingReceiver<VideoSettingsMessage> settings;
};

TEST_F(MessageLayer, SentMessageReachesTheReceiverFieldForField)
{
    VideoSettingsMessage sent;
    sent.set_hdcpmode(VideoSettingsMessage::HdcpMode_2_2);
    sent.set_mute(true);
    sent.set_dpmaxlanecount(VideoSettingsMessage::DpMaxLaneCount_4);
    ASSERT_TRUE(board.output().send(QxPbMessageType::VideoSettings, sent));
    carry(board, link);
    EXPECT_TRUE(link.processReceivedMessages());
    ASSERT_EQ(settings.deliveries.size(), 1u);
    EXPECT_TRUE(settings.deliveries[0].parsedOk);
    // Comparing the serialized bytes checks every field at once, including the enum values.
    EXPECT_EQ(settings.deliveries[0].message.SerializeAsString(), sent.SerializeAsString());
}

TEST_F(MessageLayer, GoldenWireBytes)
{
    StatusMessage message;
    message.set_temperature(41);
    // The frame is read straight out of the output ring, so these bytes are exactly what the link
    // hands on for sending.
    ASSERT_TRUE(link.output().send(QxPbMessageType::Status, message));
    Bytes wire(link.getOutputBuffer()->getUsedSpace());
    link.getOutputBuffer()->read(wire.data(), static_cast<uint32_t>(wire.size()));
    // type 52 (0x34), field 1 varint 41 (0x08 0x29); checksum 0x34 + 0x08 + 0x29 = 0x65.
    EXPECT_EQ(wire, (Bytes{0x02, 0x65, 0x04, 0x34, 0x08, 0x29, 0x00}));

    TestLoopMessage loop;
    loop.set_sequencenumber(0);
    loop.set_haderroronreceive(false);
    loop.set_data(std::string("\x00\x01", 2));
    ASSERT_TRUE(link.output().send(QxPbMessageType::TestLoop, loop));
    wire.assign(link.getOutputBuffer()->getUsedSpace(), 0);
    link.getOutputBuffer()->read(wire.data(), static_cast<uint32_t>(wire.size()));
    // 37 08 00 10 00 1a 02 00 01: every zero closes a block.
    EXPECT_EQ(wire, (Bytes{0x02, 0x6C, 0x03, 0x37, 0x08, 0x02, 0x10, 0x03, 0x1A, 0x02, 0x02, 0x01, 0x00}));
}

TEST_F(MessageLayer, SendFitsExactlyOrLeavesTheRingUnchanged)
{
    TestLoopMessage message;
    message.set_sequencenumber(1);
    message.set_haderroronreceive(false);
    message.set_data(std::string(300, 'x'));
    // For this message m is 2 + 2 + 3 + 300 = 307, so needed = 307 + 1 + 6 = 314. The filler then
    // leaves 314 bytes free in the first round and 313 in the second, on a ring the test takes to
    // hold 1023 bytes.
    const uint32_t m = static_cast<uint32_t>(message.ByteSizeLong());
    const uint32_t needed = m + m / 254 + 6;
    ByteRingBuffer& ring = *link.getOutputBuffer();
    // Each round starts from an empty ring, so the only thing that differs between the two rounds
    // is the free space.
    for (const uint32_t free : {needed, needed - 1}) {
        ring.consume(ring.getUsedSpace());
        const Bytes filler(1023 - free, 0x11);
        ring.writeAndCommit(filler.data(), static_cast<uint32_t>(filler.size()), true);
        const bool fits = free == needed;
        EXPECT_EQ(link.output().send(QxPbMessageType::TestLoop, message), fits) << free;
        // Whether the send succeeds or fails, it must not leave a partly written frame reserved in
        // the ring.
        EXPECT_EQ(ring.getUncommittedFreeSpace(), ring.getFreeSpace()) << "nothing left uncommitted";
        // A refused send writes nothing past the filler.
        EXPECT_EQ(ring.getUsedSpace() > filler.size(), fits);
    }
}

TEST_F(MessageLayer, MessagesOver1014BytesAreRefused)
{
    for (const uint32_t size : {1014u, 1015u}) {
        TestLoopMessage message;
        message.set_sequencenumber(1);
        message.set_haderroronreceive(false);
        // Data of 1007 or 1008 bytes needs a two-byte length, so the whole message comes to
        // exactly 1014 or 1015 bytes.
        message.set_data(std::string(size - 7, 'x')); // 2 + 2 + 3 bytes of tags and lengths
        ASSERT_EQ(message.ByteSizeLong(), size);
        EXPECT_EQ(link.output().send(QxPbMessageType::TestLoop, message), size == 1014u) << size;
        // Clears whatever the accepted send wrote so the next size starts from an empty ring.
        link.getOutputBuffer()->consume(1024);
    }
}

TEST_F(MessageLayer, TwoThreadsSendWholeFrames)
{
    constexpr int perThread = 200;
    // Both threads send through the same output. A send that fails because the ring is full is
    // retried after a yield, so every message is sent in the end.
    auto sender = [this](uint32_t temperature) {
        StatusMessage message;
        message.set_temperature(static_cast<int32_t>(temperature));
        message.set_power5v(5000);
        for (int i = 0; i < perThread; ++i) {
            while (!link.output().send(QxPbMessageType::Status, message)) {
                std::this_thread::yield();
            }
        }
    };
    board.relay().addReceiver(QxPbMessageType::Status, &status);
    int received = 0;
    std::thread a(sender, 1);
    std::thread b(sender, 2);
    // The main thread drains link into board while the senders run; without this the ring would
    // stay full and the senders would never finish.
    while (received < 2 * perThread) {
        carry(link, board);
        board.processReceivedMessages();
        received = static_cast<int>(status.deliveries.size());
        std::this_thread::yield();
    }
    a.join();
    b.join();
    // An intact power5v in every delivery, with no dropped frames, shows that frames from the two
    // threads were never interleaved inside the ring.
    for (const auto& delivery : status.deliveries) {
        ASSERT_TRUE(delivery.parsedOk);
        ASSERT_EQ(delivery.message.power5v(), 5000u);
    }
    EXPECT_EQ(board.relay().droppedFrames(), 0u);
}

TEST_F(MessageLayer, ChecksumFailureStillReachesTheReceiver)
{
    StatusMessage message;
    message.set_temperature(7);
    Bytes wire = frameOf(payloadOf(QxPbMessageType::Status, message));
    // Flips the low bit of the byte that holds the checksum 0x65 in the golden frame, so the frame
    // still decodes but its checksum no longer matches.
    wire[1] ^= 0x01;
    feedInput(link, wire);
    // A false result here goes together with the message still being handed to the receiver,
    // flagged as not parsed.
    EXPECT_FALSE(link.processReceivedMessages());
    ASSERT_EQ(status.deliveries.size(), 1u);
    EXPECT_FALSE(status.deliveries[0].parsedOk);
    EXPECT_EQ(status.deliveries[0].message.temperature(), 7) << "parsed before the checksum was compared";
    EXPECT_EQ(log.lines().back(), (RecordingLog::Line{2, "RELAY", 52, "Message checksum fail"}));
}

// One burst: a good status, a frame with header 01 02, a type-0 frame, a good firmware info.
Bytes burstWithTwoDroppedFrames()
{
    StatusMessage good52;
    good52.set_temperature(30);
    FirmwareInfoMessage good53;
    good53.set_firmwarename("board");
    Bytes burst = frameOf(payloadOf(52, good52));
    // The first bad frame is given as raw bytes because its header does not come from frameOf; the
    // second is a proper frame whose type is 0.
    for (const Bytes& bad : {Bytes{0x01, 0x02, 0x03, 0x34, 0x08, 0x00}, frameOf({0x00, 0x08, 0x01})}) {
        burst.insert(burst.end(), bad.begin(), bad.end());
    }
    const Bytes tail = frameOf(payloadOf(53, good53));
    burst.insert(burst.end(), tail.begin(), tail.end());
    return burst;
}

TEST_F(MessageLayer, EachDroppedFrameEndsThePassAndTheFramesBehindItGoWithTheNext)
{
    feedInput(link, burstWithTwoDroppedFrames());

    // Each processMessages call stops at the first dropped frame, so it takes three calls to reach
    // the firmware frame.
    link.relay().processMessages();
    EXPECT_EQ(status.deliveries.size(), 1u);
    EXPECT_TRUE(firmware.deliveries.empty()) << "behind the bad header";
    EXPECT_EQ(link.relay().droppedFrames(), 1u);
    link.relay().processMessages();
    EXPECT_TRUE(firmware.deliveries.empty()) << "behind the type-0 frame";
    EXPECT_EQ(link.relay().droppedFrames(), 2u);
    link.relay().processMessages();
    ASSERT_EQ(firmware.deliveries.size(), 1u);
    EXPECT_EQ(firmware.deliveries[0].message.firmwarename(), "board");
    EXPECT_EQ(status.deliveries.size(), 1u);
    EXPECT_TRUE(log.lines().empty()) << "a dropped frame is not logged";
}

// Mends a link that stopped for good: the frames behind a dropped one waited for the next
// arrival, which never came once they filled the ring. The port's dispatch runs another pass.
TEST_F(MessageLayer, DispatchFollowsAPassThatEndedAtADroppedFrameWithAnother)
{
    feedInput(link, burstWithTwoDroppedFrames());
    // A single dispatch call gets through both dropped frames and empties the ring, with no new
    // bytes arriving in between.
    EXPECT_FALSE(link.processReceivedMessages());
    EXPECT_EQ(status.deliveries.size(), 1u);
    ASSERT_EQ(firmware.deliveries.size(), 1u);
    EXPECT_EQ(firmware.deliveries[0].message.firmwarename(), "board");
    EXPECT_EQ(link.relay().droppedFrames(), 2u);
    EXPECT_TRUE(link.getInputBuffer()->isEmpty());
    EXPECT_TRUE(log.lines().empty());

    // A ring whose last frame is dropped: the dispatch ends there.
    feedInput(link, Bytes{0x02, 0x05, 0x00, 0x00, 0x00});
    // When nothing follows the dropped frame, the dispatch ends with the input ring empty and no
    // further pass.
    EXPECT_FALSE(link.processReceivedMessages());
    EXPECT_EQ(link.relay().droppedFrames(), 3u);
    EXPECT_TRUE(link.getInputBuffer()->isEmpty());
}

struct DropCase {
    const char* name;
    Bytes wire;
};

class DroppedFrame : public MessageLayer, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DroppedFrame, EndsThePassUnloggedAndTheNextFrameArrivesWithTheNextPass)
{
    StatusMessage good;
    good.set_temperature(1);
    // Each bad frame is followed by a good status frame, which must wait for a second pass.
    Bytes wire = GetParam().wire;
    const Bytes next = frameOf(payloadOf(52, good));
    wire.insert(wire.end(), next.begin(), next.end());
    feedInput(link, wire);
    link.relay().processMessages();
    EXPECT_TRUE(status.deliveries.empty());
    EXPECT_EQ(link.relay().droppedFrames(), 1u);
    link.relay().processMessages();
    EXPECT_EQ(status.deliveries.size(), 1u);
    EXPECT_TRUE(log.lines().empty());
}

INSTANTIATE_TEST_SUITE_P(Frames, DroppedFrame,
                         ::testing::Values(DropCase{"Short", {0x02, 0x05, 0x00}},
                                           DropCase{"BadFirstCode", {0x07, 0x01, 0x02, 0x00}},
                                           DropCase{"Empty", frameOf({})},
                                           DropCase{"UnreadableVarint", frameOf({0x80})},
                                           DropCase{"TypeZero", frameOf({0x00})}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(MessageLayer, UnregisteredTypeIsLoggedAndTheNextFrameDispatched)
{
    StatusMessage good;
    Bytes wire = frameOf({31, 0x08, 0x01});
    const Bytes next = frameOf(payloadOf(52, good));
    wire.insert(wire.end(), next.begin(), next.end());
    feedInput(link, wire);
    // Unlike a dropped frame, an unregistered type does not end the pass: the status frame behind
    // it is delivered in the same call.
    EXPECT_FALSE(link.processReceivedMessages());
    EXPECT_EQ(status.deliveries.size(), 1u);
    EXPECT_EQ(log.lines().at(0), (RecordingLog::Line{2, "RELAY", 31, "Dropped message. No receiver found."}));
}

TEST_F(MessageLayer, ParseFailureOfAMissingRequiredField)
{
    RecordingReceiver<TestLoopMessage> loop;
    link.relay().addReceiver(QxPbMessageType::TestLoop, &loop);
    // Type 55 is given only field 1, so the required hadErrorOnReceive and data are missing and
    // parsing fails.
    feedInput(link, frameOf({55, 0x08, 0x01})); // sequenceNumber only
    link.processReceivedMessages();
    ASSERT_EQ(loop.deliveries.size(), 1u);
    EXPECT_FALSE(loop.deliveries[0].parsedOk);
    EXPECT_EQ(log.countContaining("Message parse fail"), 1);
}

TEST_F(MessageLayer, SecondReceiverForATypeIsIgnored)
{
    RecordingReceiver<StatusMessage> second;
    // The first receiver registered for a type keeps it; this second registration has no effect.
    link.relay().addReceiver(QxPbMessageType::Status, &second);
    feedInput(link, frameOf({52, 0x08, 0x01}));
    link.processReceivedMessages();
    EXPECT_EQ(status.deliveries.size(), 1u);
    EXPECT_TRUE(second.deliveries.empty());
}

TEST_F(MessageLayer, FullInputRingWithoutDelimiterIsDroppedAndCounted)
{
    // 4095 bytes with no zero contain no frame delimiter; the link discards all of them, counts
    // one dropped frame and logs nothing.
    const Bytes garbage(4095, 0x5A);
    feedInput(link, garbage);
    link.processReceivedMessages();
    EXPECT_TRUE(link.getInputBuffer()->isEmpty());
    EXPECT_EQ(link.relay().droppedFrames(), 1u);
    EXPECT_TRUE(log.lines().empty());
}

} // namespace

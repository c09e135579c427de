/*
 * Checks the protobuf views over the four media messages and the receivers that pass decoded
 * messages to listeners. A table of act/check pairs drives each setter rule of the views, and a
 * few plain tests cover narrowed getters and what goes on the wire. The receiver tests write
 * frames into a shared ring with QxPbFifoOutput, then read them back through QxPbFifoInput and a
 * QxPbMessageRelay. processMessages delivers what was fed before it to the registered receivers,
 * and the tests watch what the listeners and the recording log get.
 */
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PbMediaPort/AudioSettingsMessage.pb.h"
#include "PbMediaPort/AudioStatusMessage.pb.h"
#include "PbMediaPort/Controller/Linux/PbMediaReceivers.hpp"
#include "PbMediaPort/VideoSettingsMessage.pb.h"
#include "PbMediaPort/VideoStatusMessage.pb.h"
#include "RecordingLog.hpp"
#include "boardlink/ByteRingBuffer.hpp"
#include "boardlink/QxPbFifoInput.hpp"
#include "boardlink/QxPbFifoOutput.hpp"
#include "boardlink/QxPbMessageRelay.hpp"
#include "boardlink/QxPbMessageType.hpp"

namespace {

// ---- wrappers ----

// One message of each kind and its view.
struct Views {
    VideoStatusMessage videoStatus;
    VideoSettingsMessage videoSettings;
    AudioStatusMessage audioStatus;
    AudioSettingsMessage audioSettings;
    // Each view holds a pointer to a message declared above it. Members initialize in declaration
    // order, so the messages exist before the views are built, and a check can read a message
    // directly, as the clear case does with ByteSizeLong.
    PbVideoStatus vs{&videoStatus};
    PbVideoSettings vt{&videoSettings};
    PbAudioStatus as{&audioStatus};
    PbAudioSettings at{&audioSettings};
};

// act changes the views and check returns whether the expected state holds; the captureless
// lambdas in the table convert to these plain function pointers.
struct WrapperCase {
    const char* name;
    void (*act)(Views&);
    bool (*check)(Views&);
};

class MediaWrapperTest : public testing::TestWithParam<WrapperCase> {};

// Each case gets a fresh Views, so no setter state leaks from one case into the next.
TEST_P(MediaWrapperTest, PresenceDefaultsAndSetRules)
{
    Views views;
    GetParam().act(views);
    EXPECT_TRUE(GetParam().check(views));
}

// Each case name states the rule its pair proves; for example, setColorSpace(9) after
// setColorSpace(2) leaves 2, because 9 is not a value that setter takes.
const WrapperCase wrapperCases[] = {
    {"absentFieldsReadTheirDefaults", [](Views&) {},
     [](Views& v) {
         // Absent fields read fixed defaults, not all zero: signal type and both DP lane counts
         // read 1, while colour space, 5 V enable, sampling frequency and audio mode read 0.
         return !v.vs.hasSignalType() && v.vs.getSignalType() == 1 && v.vs.getColorSpace() == 0 &&
                v.vt.getDpMaxLaneCount() == 1 && v.vt.getDpOutForcedLaneCount() == 1 &&
                v.vt.getEnable5V() == 0 && v.as.getSamplingFreq() == 0 && v.at.getAudioMode() == 0;
     }},
    {"colorSpace15RemovesTheField",
     [](Views& v) {
         // Setting 2 first makes the removal visible: after 15 the field is absent again and reads
         // its default 0.
         v.vs.setColorSpace(2);
         v.vs.setColorSpace(15);
     },
     [](Views& v) { return !v.vs.hasColorSpace() && v.vs.getColorSpace() == 0; }},
    {"colorSpaceOtherIsIgnored",
     [](Views& v) {
         v.vs.setColorSpace(2);
         v.vs.setColorSpace(9);
     },
     [](Views& v) { return v.vs.hasColorSpace() && v.vs.getColorSpace() == 2; }},
    {"dpLaneCount3LeavesTheField", [](Views& v) { v.vs.setDpLaneCount(3); },
     [](Views& v) { return !v.vs.hasDpLaneCount(); }},
    {"dpLaneCount3KeepsAnEarlierValue",
     [](Views& v) {
         // Setting 4 first shows that a rejected 3 does not clear an earlier value.
         v.vs.setDpLaneCount(4);
         v.vs.setDpLaneCount(3);
     },
     [](Views& v) { return v.vs.hasDpLaneCount() && v.vs.getDpLaneCount() == 4; }},
    {"dpPower7Stores0", [](Views& v) { v.vs.setDpPower(7); },
     [](Views& v) { return v.vs.hasDpPower() && v.vs.getDpPower() == 0; }},
    {"hdcpError0Stores0", [](Views& v) { v.vs.setHdcpError(0); },
     [](Views& v) { return v.vs.hasHdcpError() && v.vs.getHdcpError() == 0; }},
    {"aviIfError9Stores0",
     [](Views& v) {
         // After the earlier 3, the 9 is neither ignored nor kept as is: the field stays present
         // and reads 0.
         v.vs.setAviIfError(3);
         v.vs.setAviIfError(9);
     },
     [](Views& v) { return v.vs.hasAviIfError() && v.vs.getAviIfError() == 0; }},
    {"signalType15IsKept", [](Views& v) { v.vs.setSignalType(15); },
     [](Views& v) { return v.vs.getSignalType() == 15; }},
    {"signalType0IsIgnored", [](Views& v) { v.vs.setSignalType(0); },
     [](Views& v) { return !v.vs.hasSignalType(); }},
    {"dpMaxLaneCount0Stores4", [](Views& v) { v.vt.setDpMaxLaneCount(0); },
     [](Views& v) { return v.vt.hasDpMaxLaneCount() && v.vt.getDpMaxLaneCount() == 4; }},
    {"dpOutForcedLaneCount3Stores1",
     [](Views& v) {
         // After the earlier 4 the getter reads 1, so for this setting 3 does not keep the old
         // value, unlike the status lane count.
         v.vt.setDpOutForcedLaneCount(4);
         v.vt.setDpOutForcedLaneCount(3);
     },
     [](Views& v) { return v.vt.getDpOutForcedLaneCount() == 1; }},
    {"forceMode0Stores0AndMarksIt", [](Views& v) { v.vt.setEnableHpd(0); },
     [](Views& v) { return v.vt.hasEnableHpd() && v.vt.getEnableHpd() == 0; }},
    {"conversion5IsIgnored", [](Views& v) { v.vt.setConversion(5); },
     [](Views& v) { return !v.vt.hasConversion(); }},
    {"samplingFreq15KeptAnd11Ignored",
     [](Views& v) {
         // 15 is a kept value and 11 is not, so the second call leaves 15 in place.
         v.as.setSamplingFreq(15);
         v.as.setSamplingFreq(11);
     },
     [](Views& v) { return v.as.getSamplingFreq() == 15; }},
    {"audioMode4IsIgnored",
     [](Views& v) {
         v.at.setAudioMode(2);
         v.at.setAudioMode(4);
     },
     [](Views& v) { return v.at.getAudioMode() == 2; }},
    {"clearLeavesEveryFieldAbsent",
     [](Views& v) {
         // Several fields are set on each view before its clear, so the check covers more than one
         // field being dropped per message.
         v.vs.setColorSpace(1);
         v.vs.setConnected(true);
         v.vs.setHNumberOfTotalPixels(5);
         v.vs.clear();
         v.vt.setMute(true);
         v.vt.setDpMaxLinkRate(2);
         v.vt.clear();
         const uint8_t bytes[2] = {1, 2};
         v.as.setChSt(bytes, 2);
         v.as.clear();
         v.at.setGain(1.5f);
         v.at.clear();
     },
     [](Views& v) {
         // A ByteSizeLong of 0 means nothing would be serialized, so no field of any of the four
         // messages is left present.
         return v.videoStatus.ByteSizeLong() == 0 && v.videoSettings.ByteSizeLong() == 0 &&
                v.audioStatus.ByteSizeLong() == 0 && v.audioSettings.ByteSizeLong() == 0;
     }},
    {"absentBytesAreEmptyNotNull", [](Views&) {},
     [](Views& v) {
         // An absent bytes field gives size 0 with a non-null pointer, so a reader gets an empty
         // buffer rather than null.
         return v.vs.getAviIfSize() == 0 && v.vs.getAviIfData() != nullptr &&
                v.as.getAudioIfData() != nullptr;
     }},
    {"bytesAreCopied",
     [](Views& v) {
         // The source array is changed after setAviIf, and the check still reads 0x82, so the view
         // keeps its own copy.
         uint8_t data[3] = {0x82, 2, 13};
         v.vs.setAviIf(data, 3);
         data[0] = 0;
     },
     [](Views& v) { return v.vs.getAviIfSize() == 3 && v.vs.getAviIfData()[0] == 0x82; }},
};

// Case names become the test names, so each must be unique and hold only letters, digits or
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Cases, MediaWrapperTest, testing::ValuesIn(wrapperCases),
                         [](const testing::TestParamInfo<WrapperCase>& caseInfo) {
                             return caseInfo.param.name;
                         });

TEST(MediaWrapperTest, NarrowFieldsReadTheirLowBits)
{
    VideoStatusMessage status;
    // 70000 does not fit in 16 bits: 70000 - 65536 = 4464, which is the low 16 bits the getter
    // returns.
    status.set_hnumberoftotalpixels(70000);
    EXPECT_EQ(PbVideoStatus(&status).getHNumberOfTotalPixels(), 4464);
    VideoSettingsMessage settings;
    // 258 - 256 = 2, so the getter returns the low 8 bits.
    settings.set_dpoutforcedvoltagelevel(258);
    EXPECT_EQ(PbVideoSettings(&settings).getDpOutForcedVoltageLevel(), 2);
}

TEST(MediaWrapperTest, GetMessageIsTheViewedMessage)
{
    VideoStatusMessage status;
    PbVideoStatus view(&status);
    EXPECT_EQ(view.getMessage(), &status);
}

// The sent frame read back through a relay, as the board would see it.
class SentFrames : public QxPbMessageReceiveInterface {
public:
    // Records the frame type and hands the relay this object's own message to parse into, so the
    // test can compare the parsed fields afterwards.
    bool accept(uint32_t type, google::protobuf::MessageLite** message) override
    {
        type_ = type;
        *message = &raw_;
        return true;
    }
    // Keeps only whether the parse succeeded; the parsed content is already in raw_.
    void received(google::protobuf::MessageLite*, bool parsedOk) override { ok_ = parsedOk; }

    uint32_t type_ = 0;
    bool ok_ = false;
    VideoSettingsMessage raw_;
};

TEST(MediaWrapperTest, OnlyTheSetFieldsGoOnTheWire)
{
    // A 1024-byte block aligned to its own size; 2^10 = 1024 matches the 10 given to the ring.
    alignas(1024) static uint8_t buffer[1024];
    ByteRingBuffer ring(buffer, 10);
    QxPbFifoOutput output(&ring, nullptr);
    VideoSettingsMessage message;
    PbVideoSettings settings(&message);
    settings.setMute(true);
    // Only mute has been set, so the frame should carry that one field.
    ASSERT_TRUE(settings.send(output));

    QxPbFifoInput input(&ring);
    RecordingLog log;
    QxPbMessageRelay relay(&input, &log);
    SentFrames frames;
    // Registering under VideoSettings routes the frame to SentFrames, which then reports the type
    // 96 checked below.
    relay.addReceiver(QxPbMessageType::VideoSettings, &frames);
    relay.processMessages();
    EXPECT_EQ(frames.type_, 96u);
    EXPECT_TRUE(frames.ok_);
    VideoSettingsMessage expected;
    expected.set_mute(true);
    // Comparing the serialized bytes shows that no other field, default or not, went out with
    // mute.
    EXPECT_EQ(frames.raw_.SerializeAsString(), expected.SerializeAsString());
}

// ---- receivers ----

// Records the order of calls and what each saw.
struct Trace {
    std::vector<std::string> calls;
};

class VideoListener : public VideoStatusUpdateInterface {
public:
    VideoListener(Trace& trace, std::string name) : trace_(trace), name_(std::move(name)) {}
    void update(VideoStatusInterface& status) override
    {
        // Logs whether this listener saw a colour space, before any write of its own.
        trace_.calls.push_back(name_ + (status.hasColorSpace() ? ":cs" : ":-"));
        // When write is set, the listener changes the shared view, and the next listener in the
        // order sees that change.
        if (write) {
            status.setColorSpace(3);
        }
    }
    bool write = false;

private:
    Trace& trace_;
    std::string name_;
};

class ReceiverTest : public testing::Test {
protected:
    template <class Message> void feed(uint32_t type, const Message& message)
    {
        // A fresh writer per call appends one frame to the same ring the fixture's input reads.
        QxPbFifoOutput writer(&ring_, nullptr);
        ASSERT_TRUE(writer.send(type, message));
    }

    // Flips one byte inside the last frame so its checksum fails.
    void corruptLastFrame()
    {
        // Reads out everything queued. The tests call this with exactly one frame in the ring, so
        // the middle byte lies inside that frame.
        std::vector<uint8_t> bytes(ring_.getUsedSpace());
        ring_.read(bytes.data(), static_cast<uint32_t>(bytes.size()));
        // XOR with 0x10 flips exactly one bit of the middle byte.
        bytes[bytes.size() / 2] ^= 0x10;
        // Writes the altered bytes back and commits them, so the input sees a whole but damaged
        // frame.
        ring_.writeAndCommit(bytes.data(), static_cast<uint32_t>(bytes.size()), true);
    }

    // 2^12 = 4096 matches the 12 given to the ring. The members below initialize in order, so
    // ring, input and relay are each built on the one before.
    alignas(4096) static inline uint8_t buffer_[4096];
    ByteRingBuffer ring_{buffer_, 12};
    QxPbFifoInput input_{&ring_};
    RecordingLog log_;
    QxPbMessageRelay relay_{&input_, &log_};
    Trace trace_;
};

TEST_F(ReceiverTest, ListenersShareOneViewInOrderAndSeeOnlyThisMessage)
{
    // One receiver with two listeners added in order; first writes colour space 3 into the view
    // the two share.
    PbVideoStatusReceiver receiver;
    VideoListener first(trace_, "first");
    VideoListener second(trace_, "second");
    first.write = true;
    receiver.addUpdater(&first);
    receiver.addUpdater(&second);
    relay_.addReceiver(QxPbMessageType::VideoStatus, &receiver);

    VideoStatusMessage withoutColor;
    withoutColor.set_signalpresent(true);
    VideoStatusMessage withColor = withoutColor;
    withColor.set_colorspace(VideoStatusMessage_ColorSpace_ColorSpace_Yuv444);
    feed(42, withColor);
    feed(42, withoutColor);
    relay_.processMessages();
    // The first writes a colour space, so the second always sees one; the first sees the
    // second message's own state (none), not the one carried over.
    EXPECT_EQ(trace_.calls, (std::vector<std::string>{"first:cs", "second:cs", "first:-", "second:cs"}));
}

TEST_F(ReceiverTest, ABadFrameReachesNoListener)
{
    PbVideoStatusReceiver receiver;
    VideoListener listener(trace_, "l");
    receiver.addUpdater(&listener);
    relay_.addReceiver(QxPbMessageType::VideoStatus, &receiver);
    VideoStatusMessage message;
    message.set_connected(true);
    message.set_activex(1920);
    feed(42, message);
    // Damages the only queued frame, so the relay drops it and no listener runs.
    corruptLastFrame();
    relay_.processMessages();
    EXPECT_TRUE(trace_.calls.empty());
    // A good frame after the bad one checks that reading carries on past the damage.
    feed(42, message);
    relay_.processMessages();
    EXPECT_EQ(trace_.calls.size(), 1u) << "the next good frame still gets through";
}

TEST_F(ReceiverTest, AcceptTakesOnlyItsOwnType)
{
    PbAudioSettingsReceiver receiver;
    google::protobuf::MessageLite* message = nullptr;
    // 96 is the type the settings frame used above; this receiver refuses it and leaves the
    // pointer untouched.
    EXPECT_FALSE(receiver.accept(96, &message));
    EXPECT_EQ(message, nullptr);
    // 47 is the type this receiver takes, and it hands out its own message to parse into.
    EXPECT_TRUE(receiver.accept(47, &message));
    EXPECT_NE(message, nullptr);
    receiver.received(nullptr, true); // not its message: nothing happens
}

TEST_F(ReceiverTest, AnUnknownEnumNumberReadsAbsentAndIsLoggedOncePerField)
{
    PbVideoStatusReceiver receiver;
    // Turns on logging of unknown enumeration numbers, with PORT_I3 as the text prefix counted
    // below.
    receiver.reportUnknownEnums(&log_, "PORT_I3");
    struct Seen : VideoStatusUpdateInterface {
        void update(VideoStatusInterface& status) override
        {
            hasPower.push_back(status.hasDpPower());
            signal.push_back(status.getSignalPresent());
        }
        std::vector<bool> hasPower;
        std::vector<bool> signal;
    } seen;
    receiver.addUpdater(&seen);
    relay_.addReceiver(QxPbMessageType::VideoStatus, &receiver);

    VideoStatusMessage message;
    message.set_signalpresent(true);
    // These unknown fields carry numbers the generated enums did not accept, so the view should
    // treat those fields as absent.
    google::protobuf::UnknownFieldSet* unknown = message.GetReflection()->MutableUnknownFields(&message);
    unknown->AddVarint(42, 7);  // dpPower
    unknown->AddVarint(3, 9);   // signalType
    unknown->AddVarint(200, 1); // no such field: not an enumeration
    // Three identical frames: the listener sees all three, but across them each unknown
    // enumeration field yields only one warning.
    for (int i = 0; i < 3; ++i) {
        feed(42, message);
    }
    relay_.processMessages();
    EXPECT_EQ(seen.hasPower, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(seen.signal, (std::vector<bool>{true, true, true})) << "the rest of the message still counts";
    size_t warnings = 0;
    for (const auto& line : log_.lines()) {
        // rfind with position 0 can match only at the start, so this is a prefix test; field 200
        // is not an enumeration and adds no line.
        if (line.level == 2 && line.text.rfind("PORT_I3: VideoStatusMessage.", 0) == 0) {
            ++warnings;
        }
    }
    EXPECT_EQ(warnings, 2u);
}

} // namespace

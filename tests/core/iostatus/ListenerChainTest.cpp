/*
 * Checks the path that a port's status messages travel. A real video receiver hands each parsed
 * message to the AVI filler, the port-status generator and the VIDEO node, and an audio receiver
 * feeds the AUDIO node. The HDMI test shows the filler's VIC timing reaching the node and the port
 * word set by the generator, and the DisplayPort test shows colour dropped for an input.
 */
#include <gtest/gtest.h>

#include <vector>

#include "PbMediaPort/Controller/Linux/PbMediaReceivers.hpp"
#include "StatusTesting.hpp"
#include "crosspoint/PhysicalPort.hpp"
#include "io/AudioStatusNode.hpp"
#include "io/DisplayPortVideoStatusNode.hpp"
#include "io/HdmiVideoStatusNode.hpp"
#include "io/VideoStatusAviIfFiller.hpp"
#include "io/VideoStatusPortStatusGenerator.hpp"

namespace {

// A port's status listeners registered with real receivers in the receivers' order: what the
// filler completes is what the VIDEO node shows.
template <class VideoNode> struct PortListeners {
    explicit PortListeners(bool isOutput)
        : port(isOutput ? PortDirection::Output : PortDirection::Input, 1, 0), filler(isOutput),
          generator(&port), video("VIDEO", isOutput)
    {
        filler.setReporter(&reporting.reporter);
        video.setReporter(&reporting.reporter);
        audio.setReporter(&reporting.reporter);
        // The filler is registered first; the first test expects the node to show VIC timing that
        // only the filler supplies.
        videoReceiver.addUpdater(&filler);
        videoReceiver.addUpdater(&generator);
        videoReceiver.addUpdater(&video);
        audioReceiver.addUpdater(&audio);
    }

    // As the relay delivers a parsed message.
    void receive(const VideoStatusMessage& sent)
    {
        // accept hands back the receiver's own message object for this type. The sent message is
        // serialized and parsed into it as it would arrive, and received then delivers it.
        google::protobuf::MessageLite* into = nullptr;
        ASSERT_TRUE(videoReceiver.accept(QxPbMessageType::VideoStatus, &into));
        into->ParseFromString(sent.SerializeAsString());
        videoReceiver.received(into, true);
    }
    void receive(const AudioStatusMessage& sent)
    {
        google::protobuf::MessageLite* into = nullptr;
        ASSERT_TRUE(audioReceiver.accept(QxPbMessageType::AudioStatus, &into));
        into->ParseFromString(sent.SerializeAsString());
        audioReceiver.received(into, true);
    }

    Reporting reporting;
    PhysicalPort port;
    VideoStatusAviIfFiller filler;
    VideoStatusPortStatusGenerator generator;
    VideoNode video;
    // The audio node needs only its name.
    AudioStatusNode audio{"AUDIO"};
    PbVideoStatusReceiver videoReceiver;
    PbAudioStatusReceiver audioReceiver;
};

TEST(StatusListeners, AnHdmiOutputShowsTheTimingOfTheInfoFramesVic)
{
    PortListeners<HdmiVideoStatusNode> listeners(true);
    VideoMessage sent;
    sent.view.setConnected(true);
    sent.view.setSignalPresent(true);
    sent.view.setSignalType(2);
    sent.view.setPixelClock(74.25f);
    sent.view.setColorDepth(8);
    sent.view.setActiveHdcpVersion(1);
    // Data byte 1, 0x40, is Y=2; byte 3, 0x04, is Q=1; byte 4 is VIC 5. So the filler supplies
    // 1080i timing, limited range and YUV 4:4:4.
    const uint8_t avi[] = {0x82, 0x02, 0x0D, 0x40, 0x00, 0x04, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    sent.view.setAviIf(avi, sizeof avi);
    listeners.receive(sent.message);

    EXPECT_EQ(text(listeners.video, "ActiveResolution"), "1920x1080i60");
    EXPECT_EQ(text(listeners.video, "TotalResolution"), "2200x1124");
    EXPECT_EQ(text(listeners.video, "PixelClock"), "74.25");
    EXPECT_EQ(text(listeners.video, "ColorRange"), "LIMITED");
    EXPECT_EQ(text(listeners.video, "ColorSpace"), "YUV_444");
    // The node shows as hex the 13 bytes after the header, the length the header gives.
    EXPECT_EQ(text(listeners.video, "AviIf"), "40000405000000000000000000");
    // The same word the generator test expects for a connected port with signal and HDCP.
    EXPECT_EQ(listeners.port.getPortStatus().getStatus(), 0xBF);
}

TEST(StatusListeners, ADisplayPortInputNeverShowsAColourFromTheMessage)
{
    PortListeners<DisplayPortVideoStatusNode> listeners(false);
    VideoMessage sent;
    sent.view.setSignalPresent(true);
    sent.view.setSignalType(3);
    sent.view.setColorRange(0);
    sent.view.setColorSpace(1);
    sent.view.setDpLinkRate(2);
    listeners.receive(sent.message);

    // The range and space sent in the message are not shown for a DisplayPort input.
    EXPECT_EQ(text(listeners.video, "ColorRange"), "UNKNOWN");
    EXPECT_EQ(text(listeners.video, "ColorSpace"), "");
    EXPECT_EQ(text(listeners.video, "SignalType"), "DP");
    EXPECT_EQ(text(listeners.video, "DpLinkRate"), "HBR");
}

TEST(StatusListeners, AudioStatusReachesTheAudioNode)
{
    PortListeners<HdmiVideoStatusNode> listeners(false);
    AudioMessage sent;
    sent.view.setSignalPresent(true);
    sent.view.setSamplingFreq(2);
    const uint8_t chSt[] = {0x04, 0x00, 0x00, 0x02, 0x0B};
    sent.view.setChSt(chSt, sizeof chSt);
    listeners.receive(sent.message);
    // Sampling-frequency code 2 shows as "48", and the channel-status bytes show as uppercase hex.
    EXPECT_EQ(text(listeners.audio, "SamplingFreq"), "48");
    EXPECT_EQ(text(listeners.audio, "AudioType"), "PCM");
    EXPECT_EQ(text(listeners.audio, "ChSt"), "040000020B");
}

} // namespace

/*
 * Tests AudioStatusNode, which turns audio status messages from the board into text properties.
 * AudioNode builds a message, lets a callback fill it through its PbAudioStatus view and passes it
 * to the node's update, while reads go through the node's property texts and the reporter counts
 * warnings per field. The cases cover how channel status and the message's own frequency set
 * AudioType and SamplingFreq, short or long channel status and Audio InfoFrames, clearing on
 * signal loss, and the AudioMode alias linked to a settings node.
 */
#include "io/AudioStatusNode.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "StatusTesting.hpp"
#include "nodes/PropertyText.hpp"

namespace {

using AudioFill = std::function<void(PbAudioStatus&)>;

struct AudioNode {
    // The reporter is set before any send, so warnings from the first message are counted.
    AudioNode() { node.setReporter(&reporting.reporter); }

    void send(const AudioFill& fill)
    {
        AudioMessage message;
        fill(message.view);
        // update is reached through the AudioStatusUpdateInterface, the interface messages arrive
        // by.
        static_cast<AudioStatusUpdateInterface&>(node).update(message.view);
    }
    std::string operator[](const char* name) { return text(node, name); }

    Reporting reporting;
    Recorded<AudioStatusNode> node{"AUDIO"};
};

// ---- coding and sampling frequency ----

struct CodingCase {
    const char* name;
    std::vector<uint8_t> chSt; // empty: no chSt field
    int samplingFreq;          // -1: absent
    const char* audioType;
    const char* frequency;
};

class AudioCodingTest : public testing::TestWithParam<CodingCase> {};

TEST_P(AudioCodingTest, ChannelStatusAndTheMessagesFrequency)
{
    const CodingCase& c = GetParam();
    AudioNode audio;
    // Gives a frequency to keep or replace; the last case expects it still after a message with
    // neither field.
    audio.send([](PbAudioStatus& s) { s.setSamplingFreq(10); }); // "192" before
    audio.send([&](PbAudioStatus& s) {
        s.setSignalPresent(true);
        if (!c.chSt.empty()) {
            s.setChSt(c.chSt.data(), static_cast<uint32_t>(c.chSt.size()));
        }
        if (c.samplingFreq >= 0) {
            s.setSamplingFreq(static_cast<uint32_t>(c.samplingFreq));
        }
    });
    EXPECT_EQ(audio["AudioType"], c.audioType);
    EXPECT_EQ(audio["SamplingFreq"], c.frequency);
}

// When both are present the message's frequency wins (8 gives "96"); 0 reads UNDEFINED and 15
// UNKNOWN; without channel status AudioType stays "".
INSTANTIATE_TEST_SUITE_P(
    Coding, AudioCodingTest,
    testing::Values(CodingCase{"pcm48FromChannelStatus", {0x04, 0, 0, 0x02, 0}, -1, "PCM", "48"},
                    CodingCase{"theMessagesFrequencyWins", {0x06, 0, 0, 0x00, 0}, 8, "COMPRESSED", "96"},
                    CodingCase{"channelStatusCode1", {0x00, 0, 0, 0x01}, -1, "PCM", "UNKNOWN"},
                    CodingCase{"channelStatusCode5", {0x00, 0, 0, 0x05}, -1, "PCM", "UNDEFINED"},
                    CodingCase{"highBitsOfByte3Ignored", {0x00, 0, 0, 0xFE}, -1, "PCM", "192"},
                    CodingCase{"samplingFreq0", {}, 0, "", "UNDEFINED"},
                    CodingCase{"samplingFreq15", {}, 15, "", "UNKNOWN"},
                    CodingCase{"noChannelStatusKeepsTheFrequency", {}, -1, "", "192"}),
    [](const testing::TestParamInfo<CodingCase>& row) { return row.param.name; });

TEST(AudioStatusNode, ShortChannelStatusReadsOnlyWhatIsThere)
{
    for (uint32_t size = 0; size <= 8; ++size) {
        AudioNode audio;
        audio.send([](PbAudioStatus& s) { s.setSamplingFreq(2); });
        // Compressed (bit 1 of byte 0), code 10 (96 kHz) in byte 3.
        std::vector<uint8_t> chSt(size, 0x0A);
        // The same message twice: the warning count below expects one, so a repeat of a short
        // field does not warn again.
        for (int repeat = 0; repeat < 2; ++repeat) {
            // A size of 0 passes a null pointer with length 0.
            audio.send([&](PbAudioStatus& s) { s.setChSt(size == 0 ? nullptr : chSt.data(), size); });
        }
        std::string hex;
        for (uint32_t i = 0; i < size; ++i) {
            hex += "0A";
        }
        EXPECT_EQ(audio["ChSt"], hex) << size;
        EXPECT_EQ(audio["AudioType"], size == 0 ? "" : "COMPRESSED") << size;
        // Byte 3 is read only from 4 bytes on; shorter status keeps "48" from the first message.
        EXPECT_EQ(audio["SamplingFreq"], size >= 4 ? "96" : "48") << size;
        // Sizes 0 to 3 warn once each.
        EXPECT_EQ(audio.reporting.warningsAbout("chSt"), size < 4 ? 1 : 0) << size;
    }
}

// ---- the Audio InfoFrame ----

TEST(AudioStatusNode, AudioInfoFrameOfEverySize)
{
    for (uint32_t size = 0; size <= 64; ++size) {
        for (const uint32_t length : {0u, 1u, 10u, 255u}) {
            AudioNode audio;
            // Length byte 1 gives this frame the payload "77", which a frame of size 0 leaves in
            // place.
            const uint8_t before[] = {0x84, 0x01, 0x01, 0x77};
            audio.send([&](PbAudioStatus& s) { s.setAudioIf(before, sizeof before); });
            std::vector<uint8_t> frame(size);
            for (uint32_t i = 0; i < size; ++i) {
                frame[i] = static_cast<uint8_t>(i == 2 ? length : 0x10 + i);
            }
            audio.send([&](PbAudioStatus& s) { s.setAudioIf(frame.data(), size); });
            std::string expected;
            if (size == 0) {
                expected = "77";
            } else if (size > 3 && length > 0) {
                char hex[3];
                for (uint32_t i = 3; i < 3 + std::min(length, size - 3); ++i) {
                    std::snprintf(hex, sizeof hex, "%02X", frame[i]);
                    expected += hex;
                }
            }
            EXPECT_EQ(audio["AudioIf"], expected) << size << " bytes, length " << length;
            // Size 1 warns; size 2 is empty without a warning; from size 3 on, a length beyond the
            // bytes present warns.
            const bool warned = size == 1 || (size > 2 && length > 0 && length > size - 3);
            EXPECT_EQ(audio.reporting.warningsAbout("audioIf"), warned ? 1 : 0)
                << size << " bytes, length " << length;
        }
    }
}

TEST(AudioStatusNode, AudioInfoFrameExample)
{
    AudioNode audio;
    // Length 10 in byte 2 and ten payload bytes after, 13 in all, so the whole payload shows.
    std::vector<uint8_t> frame = {0x84, 0x01, 10};
    for (uint8_t i = 3; i < 13; ++i) {
        frame.push_back(i);
    }
    audio.send([&](PbAudioStatus& s) { s.setAudioIf(frame.data(), 13); });
    EXPECT_EQ(audio["AudioIf"], "030405060708090A0B0C");
}

TEST(AudioStatusNode, SignalLossClearsTheSignalProperties)
{
    AudioNode audio;
    const uint8_t chSt[] = {0x04, 0, 0, 0x02};
    const uint8_t audioIf[] = {0x84, 0x01, 0x01, 0x01};
    audio.send([&](PbAudioStatus& s) {
        s.setConnected(true);
        s.setSignalPresent(true);
        s.setChSt(chSt, sizeof chSt);
        s.setAudioIf(audioIf, sizeof audioIf);
    });
    EXPECT_EQ(audio["SamplingFreq"], "48");
    audio.send([&](PbAudioStatus& s) {
        s.setSignalPresent(false);
        s.setSamplingFreq(8); // not taken after the loss
    });
    EXPECT_EQ(audio["Connected"], "true");
    EXPECT_EQ(audio["SignalPresent"], "false");
    // All four signal properties are emptied on the loss while Connected keeps its value.
    for (const char* name : {"ChSt", "AudioIf", "SamplingFreq", "AudioType"}) {
        EXPECT_EQ(audio[name], "") << name;
    }
}

// ---- the alias of the audio mode ----

TEST(AudioStatusNode, AudioModeIsTheSettingShownAgain)
{
    Qx3Node settings("AUDIOSETTINGS");
    auto mode = std::make_shared<PropertyText>("AudioMode", "HDMI", 16);
    mode->setDescription("the setting's help");
    settings.addProperty(mode);

    Recorded<AudioStatusNode> audio("AUDIO");
    Qx3Node bare("NOSETTINGS");
    // A node without an AudioMode property cannot be linked and gives -1; the settings node links
    // and gives 0.
    EXPECT_EQ(audio.linkAudioMode(bare), -1);
    ASSERT_EQ(audio.linkAudioMode(settings), 0);

    EXPECT_EQ(text(audio, "AudioMode"), "HDMI");
    // The alias shows the setting's own help text.
    EXPECT_STREQ(audio.findProperty("AudioMode")->getDescription(), "the setting's help");
    audio.take();
    mode->setValue("ANALOG");
    EXPECT_EQ(text(audio, "AudioMode"), "ANALOG");
    // take() was emptied first, so the setting's change is reported as a change of the alias
    // alone.
    EXPECT_EQ(audio.take(), std::vector<std::string>{"AudioMode"});

    // A client can set the mode through the alias: the setting is writable.
    char value[16] = "OFF";
    // A write through the alias lands in the settings node and returns 0.
    EXPECT_EQ(audio.setProperty("AudioMode", value, 3, sizeof value), 0);
    EXPECT_EQ(text(settings, "AudioMode"), "OFF");
    // The node's own properties are not.
    char other[16] = "true";
    // A write to the node's own property is refused with code 7.
    EXPECT_EQ(audio.setProperty("Connected", other, 4, sizeof other), 7);
}

TEST(AudioStatusNode, HelpTexts)
{
    AudioStatusNode audio("AUDIO");
    EXPECT_STREQ(audio.findProperty("SamplingFreq")->getDescription(),
                 R"([<sampling_freqency> | "UNKNOWN" | "UNDEFINED"] Audio sampling frequency)");
    EXPECT_STREQ(audio.findProperty("AudioType")->getDescription(),
                 R"([<audio_type> | "PCM" | "COMPRESSED"] Shows the audio coding.)");
    EXPECT_STREQ(audio.findProperty("Connected")->getDescription(),
                 R"(["false" | "true"] Indicates cable or device connected)");
}

} // namespace

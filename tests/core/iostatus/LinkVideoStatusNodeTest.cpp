/*
 * Tests what the HDMI and DisplayPort VIDEO nodes show for the link fields of a status message:
 * per-channel error counters, TMDS and scrambling flags, DisplayPort link state, lane fields and
 * sync timing. LinkNode passes each message to the node's update and reads properties back as
 * text. Recorded also collects the names of changed properties, so a test can check that each one
 * changes once. The last tests check which properties a DisplayPort node lists for inputs and for
 * outputs, and the help text of several.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "StatusTesting.hpp"
#include "io/DisplayPortVideoStatusNode.hpp"
#include "io/HdmiVideoStatusNode.hpp"
#include "nodes/PropertySnapshotList.hpp"

namespace {

using Fill = std::function<void(PbVideoStatus&)>;

template <class Node> struct LinkNode {
    // Every node here is named "VIDEO"; isOutput decides the property set.
    explicit LinkNode(bool isOutput) : node("VIDEO", isOutput) {}

    void send(const Fill& fill)
    {
        VideoMessage message;
        fill(message.view);
        // The cast calls update through the VideoStatusUpdateInterface base, not through any
        // update the node itself declares.
        static_cast<VideoStatusUpdateInterface&>(node).update(message.view);
    }
    // Returns the property's current text, read again on each use.
    std::string operator[](const char* name) { return text(node, name); }

    Recorded<Node> node;
};

size_t countOf(const std::vector<std::string>& changes, const std::string& name)
{
    // Counts how often a property name appears among the recorded changes.
    return static_cast<size_t>(std::count(changes.begin(), changes.end(), name));
}

// ---- HDMI ----

TEST(HdmiVideoStatusNode, ErrorCountersShowAbsentChannelsEmptyAndNotifyOnce)
{
    LinkNode<HdmiVideoStatusNode> video(false);
    video.send([](PbVideoStatus& s) {
        s.setChannel0ErrorCount(5);
        s.setChannel2ErrorCount(0);
        s.setRxChannel1ErrorCount(4294967295u);
    });
    // Four fields: channels 0 to 2 and a trailing empty one. Channel 1 was not sent, so it is
    // empty, while a sent 0 shows as "0".
    EXPECT_EQ(video["TmdsErrorCounters"], "5;;0;");
    // The largest uint32 shows in full.
    EXPECT_EQ(video["RxTmdsErrorCounters"], ";4294967295;;");
    const std::vector<std::string> changes = video.node.take();
    // Each counter property is notified once per message, not once per channel.
    EXPECT_EQ(countOf(changes, "TmdsErrorCounters"), 1u);
    EXPECT_EQ(countOf(changes, "RxTmdsErrorCounters"), 1u);
}

TEST(HdmiVideoStatusNode, LinkFields)
{
    LinkNode<HdmiVideoStatusNode> video(true);
    video.send([](PbVideoStatus& s) {
        s.setSignalType(2);
        s.setEnableScrambling(true);
        s.setTmdsClockRatio(1);
        s.setBchErrorCount(7);
    });
    EXPECT_EQ(video["SignalType"], "HDMI");
    EXPECT_EQ(video["Scrambling"], "true");
    // The TMDS clock ratio shows as a flag: 1 is "true" and 0 is "false".
    EXPECT_EQ(video["TmdsClockRate"], "true");
    EXPECT_EQ(video["BchErrorCounter"], "7");
    video.send([](PbVideoStatus& s) {
        s.setTmdsClockRatio(0);
        // An unknown type code shows as "UNKNOWN".
        s.setSignalType(15);
    });
    EXPECT_EQ(video["TmdsClockRate"], "false");
    EXPECT_EQ(video["SignalType"], "UNKNOWN");
}

TEST(HdmiVideoStatusNode, SignalLossStillShowsTheSignalTypeOfTheMessage)
{
    LinkNode<HdmiVideoStatusNode> video(false);
    video.send([](PbVideoStatus& s) {
        s.setSignalPresent(true);
        s.setEnableScrambling(true);
        s.setTmdsClockRatio(1);
        s.setChannel0ErrorCount(1);
        s.setBchErrorCount(3);
        s.setColorDepth(12);
    });
    video.send([](PbVideoStatus& s) {
        s.setSignalPresent(false);
        s.setSignalType(2);
        s.setChannel1ErrorCount(9);
    });
    // On signal loss the node resets depth, scrambling, clock rate and BCH count from the first
    // message, yet still takes the signal type from this message.
    EXPECT_EQ(video["SignalType"], "HDMI");
    EXPECT_EQ(video["ColorDepth"], "0");
    EXPECT_EQ(video["Scrambling"], "false");
    EXPECT_EQ(video["TmdsClockRate"], "false");
    EXPECT_EQ(video["BchErrorCounter"], "0");
    // The link part runs after the clearing and takes what the message carries.
    EXPECT_EQ(video["TmdsErrorCounters"], ";9;;");
}

// ---- DisplayPort ----

TEST(DisplayPortVideoStatusNode, SyncTimingAndFrequencies)
{
    LinkNode<DisplayPortVideoStatusNode> video(false);
    video.send([](PbVideoStatus& s) {
        s.setHNumberOfTotalPixels(2200);
        s.setHNumberOfActivePixels(1920);
        s.setHSyncPulseWidth(44);
        s.setHSyncBackPorch(148);
        s.setHSyncFrontPorch(88);
        s.setHSyncFrequency(675); // not shown
        s.setHSyncPolarity(1);
        s.setVNumberOfTotalPixels(1125);
        s.setVNumberOfActivePixels(1080);
        s.setVSyncPulseWidth(5);
        s.setVSyncBackPorch(36);
        s.setVSyncFrontPorch(4);
        s.setVSyncFrequency(600);
        s.setVSyncPolarity(0);
    });
    // The H frequency shown is the vertical total times the vertical frequency, given in tenths of
    // a hertz: 1125 × 60.0 Hz = 67500 Hz, shown as 67.50 kHz. Polarity 1 is P and 0 is N.
    EXPECT_EQ(video["HsyncInfo"], "2200;1920;44;148;88;67.50;P;");
    EXPECT_EQ(video["VsyncInfo"], "1125;1080;5;36;4;60.00;N;");

    // A partial message leaves the other items as they were.
    video.send([](PbVideoStatus& s) {
        s.setHNumberOfActivePixels(1280);
        s.setVSyncPolarity(1);
    });
    // Only the active count and the V polarity change.
    EXPECT_EQ(video["HsyncInfo"], "2200;1280;44;148;88;67.50;P;");
    EXPECT_EQ(video["VsyncInfo"], "1125;1080;5;36;4;60.00;P;");

    // The largest 16-bit figures still give defined items of at most 7 characters.
    video.send([](PbVideoStatus& s) {
        s.setVSyncFrequency(65535);
        s.setVNumberOfTotalPixels(65535);
    });
    EXPECT_EQ(video["VsyncInfo"], "65535;1080;5;36;4;6553.50;P;");
    // The H frequency follows the new vertical figures without any H message: 65535 × 6553.5 Hz ≈
    // 429483.6 kHz, cut to seven characters as "429483.".
    EXPECT_EQ(video["HsyncInfo"], "2200;1280;44;148;88;429483.;P;");
}

TEST(DisplayPortVideoStatusNode, LinkStateAndLaneFields)
{
    LinkNode<DisplayPortVideoStatusNode> video(true);
    video.send([](PbVideoStatus& s) {
        s.setSignalPresent(true);
        s.setDpLinkRate(3);
        s.setDpLaneCount(4);
        s.setDpPower(2);
        s.setDpClockRecovery(5);
        s.setDpSymbolLock(0xFFFF);
        s.setDpSwing(6);
        s.setDpPreemphasis(1);
        const uint8_t caps[] = {0x12, 0x14, 0xC4};
        s.setDpReceiverCapability(caps, sizeof caps);
    });
    EXPECT_EQ(video["SignalType"], "DP");
    // Link rate 3 shows as HBR2 and power 2 as "oc". The clock-recovery mask 5 is listed lane 0
    // first, so bits 0 and 2 give "1;0;1;0;". Capability bytes show as uppercase hex.
    EXPECT_EQ(video["DpLinkRate"], "HBR2");
    EXPECT_EQ(video["DpLaneCount"], "4");
    EXPECT_EQ(video["DpPower"], "oc");
    EXPECT_EQ(video["DpClockRecovery"], "1;0;1;0;");
    EXPECT_EQ(video["DpSymbolLock"], "1;1;1;1;");
    EXPECT_EQ(video["DpLaneLevel"], "2;1;");
    EXPECT_EQ(video["DpReceiverCapability"], "1214C4");
    // ColorRange is empty when the message carried none.
    EXPECT_EQ(video["ColorRange"], "");

    video.send([](PbVideoStatus& s) { s.setSignalPresent(false); });
    // After signal loss the link items show fixed values instead of the last ones: rate and lane
    // count "-", power "false", an empty capability and empty sync fields.
    EXPECT_EQ(video["SignalType"], "");
    EXPECT_EQ(video["DpLinkRate"], "-");
    EXPECT_EQ(video["DpLaneCount"], "-");
    EXPECT_EQ(video["DpPower"], "false");
    EXPECT_EQ(video["DpClockRecovery"], "1;1;1;1;");
    EXPECT_EQ(video["DpSymbolLock"], "1;1;1;1;");
    EXPECT_EQ(video["DpLaneLevel"], "1;2;");
    EXPECT_EQ(video["DpReceiverCapability"], "");
    EXPECT_EQ(video["HsyncInfo"], ";;;;;;;");
}

TEST(DisplayPortVideoStatusNode, InputsListNoOutputOnlyProperties)
{
    const char* const outputOnly[] = {"DpClockRecovery", "DpSymbolLock", "DpLaneLevel",
                                      "DpReceiverCapability"};
    for (const bool isOutput : {false, true}) {
        DisplayPortVideoStatusNode node("VIDEO", isOutput);
        PropertySnapshotList properties;
        ASSERT_EQ(node.listProperties(properties), 0);
        // Outputs list 27 properties and inputs 23; the four output-only names make up the
        // difference, and every property is read-only.
        EXPECT_EQ(properties.count(), isOutput ? 27u : 23u);
        for (uint32_t i = 0; i < properties.count(); ++i) {
            EXPECT_TRUE(properties.at(i)->readOnly) << properties.at(i)->name;
        }
        for (const char* name : outputOnly) {
            EXPECT_EQ(node.findProperty(name) != nullptr, isOutput) << name;
        }
    }
}

TEST(DisplayPortVideoStatusNode, HelpTexts)
{
    DisplayPortVideoStatusNode node("VIDEO", true);
    const std::pair<const char*, const char*> cases[] = {
        {"Connected", R"(["true" | "false"] Indicates whether link training is succeeded or not.)"},
        {"DpPower", R"(["true" | "false"| "oc"] The actual state of DP_PWR 3v3 pin. oc means overcurrent.)"},
        {"HsyncInfo",
         R"([<number_of_total_pixels>";"<number_of_active_pixels>";"<hsync_pulse_width>";"<hsync_back_porch>";"<hsync_front_porch>";"<hsync_frequency>";"<hsync_polarity>";"] Describes the timing of hsync signal)"},
        {"VsyncInfo",
         R"([<number_of_total_lines>";"<number_of_active_lines>";"<vsync_pulse_width>";"<vsync_back_porch>";"<vsync_front_porch>";"<vsync_frequency>";"<vsync_polarity>";"] Describes the timing of vsync signal)"},
        {"DpClockRecovery", R"([4*{<0|1> ";"}] Clock recovery status on each lines.)"},
        {"DpLaneLevel", R"([<0|1|2|3>;<0|1|2|3>;] Voltage level and preemphasis level on main link lanes.)"},
        {"DpReceiverCapability", ""},
    };
    for (const auto& [name, help] : cases) {
        // Descriptions must match word for word; the receiver capability has none.
        EXPECT_STREQ(node.findProperty(name)->getDescription(), help) << name;
    }
}

} // namespace

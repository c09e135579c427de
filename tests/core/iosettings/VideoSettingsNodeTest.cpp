/*
 * Exercises the VIDEOSETTINGS node that a port builds for each direction (input or output) and
 * chip kind (Ep, Sii, Dp). VideoPort creates the chip's property container and the matching node,
 * attaches it to the fixture's port and gives it an HdcpRecorder, so every HDCP call the node
 * makes is listed in order. Values go to the fixture's store and fifo, which tests drain with
 * take(); restart() drops node and container but keeps the store, so the next build loads what was
 * saved. The suites cover the first send, single SETs, HDCP links, the two methods, board
 * readback, a full fifo and help texts.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PbMediaPort/Controller/Linux/PbVideoSettings.hpp"
#include "PbMediaPort/VideoSettingsMessage.pb.h"
#include "SettingsFixture.hpp"
#include "io/EzrInputVideoSettingsNode.hpp"
#include "io/EzrIoPort.hpp"
#include "io/EzrOutputVideoSettingsNode.hpp"
#include "io/HdcpSettingInterfaces.hpp"
#include "nodes/PropertyList.hpp"

namespace {

using Kind = EzrIoPortChipKind;
using Container = VideoSettingsNode::PropertyContainer;

// What the output's HDCP manager and the input's configuration extractor were told.
class HdcpRecorder : public AlwaysEncryptInterface, public HdcpStrictInterface {
public:
    // Each call appends one word, so tests check the order and number of calls and not only the
    // last value: outputs give "auto" or "always", inputs give "relaxed" or "strict".
    void setAlwaysEncrypt(bool always) override { calls.push_back(always ? "always" : "auto"); }
    void setHdcpStrict(bool strict) override { calls.push_back(strict ? "strict" : "relaxed"); }
    // Tests clear this before a restart so that only the calls of the rebuilt node remain.
    Texts calls;
};

// One port's VIDEOSETTINGS node of the given direction and chip, as the port builds it.
class VideoPort : public SettingsTreeFixture {
public:
    // The direction also picks the port name given to the fixture, "OB1" or "IB1"; build() runs
    // here, so a VideoPort is usable as soon as it exists.
    VideoPort(bool output, Kind kind)
        : SettingsTreeFixture(output ? "OB1" : "IB1"), output_(output), kind_(kind)
    {
        build();
    }
    // The port lives in the base fixture, which is destroyed after this class's container, so the
    // node is detached first; the null check skips the removal when no node is held.
    ~VideoPort()
    {
        if (node) {
            port->removeChild(node);
        }
    }

    // The port and its node go, the settings file stays, and a new daemon builds them again.
    void restart()
    {
        // Order matters: detach from the port, free the node before the container it holds a raw
        // pointer into, then reopen the store so build() reads the saved rows as a new daemon
        // would.
        port->removeChild(node);
        node.reset();
        container.reset();
        restartStore();
        build();
    }

    // The port's initial settings: the single changes, then the whole message.
    Texts initialSettings()
    {
        // take() returns everything queued since the last take and empties the fifo, so callers
        // see only what this send produced: the single changes first, the whole message last.
        node->sendInitialSettings();
        return fifo.take();
    }

    // The node gets only container.get(), so the container must outlive the node; restart() and
    // the destructor keep that order.
    std::unique_ptr<Container> container;
    std::shared_ptr<VideoSettingsNode> node;
    // Constructed before build() runs in the constructor body, so &hdcp is valid when handed to
    // either node.
    HdcpRecorder hdcp;

private:
    void build()
    {
        if (output_) {
            container = EzrOutputVideoSettingsNode::createContainer(kind_);
            // An output node takes the recorder as its first argument, where it receives
            // setAlwaysEncrypt calls.
            node =
                std::make_shared<EzrOutputVideoSettingsNode>(&hdcp, "VIDEOSETTINGS", &fifo, container.get());
        } else {
            container = EzrInputVideoSettingsNode::createContainer(kind_);
            // An input node takes the recorder as its last argument, where it receives
            // setHdcpStrict calls.
            node = std::make_shared<EzrInputVideoSettingsNode>("VIDEOSETTINGS", &fifo, false, container.get(),
                                                               false, &hdcp);
        }
        port->addChild(node);
    }

    bool output_;
    Kind kind_;
};

// Returns "" when the node does not show the property or toString fails, so an empty result cannot
// be told apart from an empty value.
std::string textOf(VideoPort& port, const char* name)
{
    // Zero-filled so the text is terminated even if toString writes nothing.
    char text[Property::textBufferSize] = {};
    std::shared_ptr<Property> property = port.node->getProperty(name);
    return property && property->toString(text, sizeof text) == Qx3Error::success ? text : "";
}

// ---- initial settings on an empty database ----

struct InitialCase {
    const char* name;
    bool output;
    Kind kind;
    // The texts of the properties the node shows, compared through VideoPort::shown.
    Texts shown;
    Texts sent; // the single changes, then the whole message
    // Rows written to the store; a shown property need not have one, e.g. an Ep input shows
    // EnableHPD but stores only HdcpVersion.
    Texts stored;
    // Every input hears "relaxed" and every output hears "auto" at its first send.
    Texts hdcp;
};

class InitialSettingsTest : public testing::TestWithParam<InitialCase> {};

TEST_P(InitialSettingsTest, defaultsAreStoredInOneTransactionAndSentWhole)
{
    const InitialCase& c = GetParam();
    VideoPort port(c.output, c.kind);
    // Construction may already commit, so the counter is zeroed here to count only the
    // transactions of initialSettings, which must be exactly one.
    port.commits = 0;
    EXPECT_EQ(port.initialSettings(), c.sent);
    EXPECT_EQ(port.commits, 1) << "the loads and defaults of one node make one transaction";
    EXPECT_EQ(VideoPort::shown(*port.node), c.shown);
    EXPECT_EQ(port.storedOf(*port.node), c.stored);
    EXPECT_EQ(port.hdcp.calls, c.hdcp);
    EXPECT_TRUE(port.store.log.lines().empty()) << "no field failed to save, shown or not";

    // A new daemon: the same values come back and go to the board whole again.
    port.restart();
    // After the restart only the whole message is compared with the first run; the single changes
    // sent before it are not checked again.
    const Texts again = port.initialSettings();
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.back(), c.sent.back());
    EXPECT_EQ(VideoPort::shown(*port.node), c.shown);
    EXPECT_EQ(port.storedOf(*port.node), c.stored);
}

// Worked example, inputEp: the level shown as HdcpVersion=2 is sent alone as HdcpMode=2, then the
// whole message follows; four properties are shown, one row is stored. A Dp input drops EnableHpd
// from the whole message and adds the Dp fields, each Dp default also going out alone first.
const InitialCase initialCases[] = {
    {"inputEp",
     false,
     Kind::Ep,
     {"EnableHPD=AUTO", "EnableRecalculatingAviIfChecksum=false", "ForcedSignalType=AUTO", "HdcpVersion=2"},
     {"HdcpMode=2", "ForcedSignalType=0 HdcpMode=2 EnableScrambling=0 EnableHdmi2TmdsClockRatio=0 Mute=0 "
                    "EnableHpd=0 EnableRecalculatingAviIfChecksum=0"},
     {"HdcpVersion=2"},
     {"relaxed"}},
    {"inputSii",
     false,
     Kind::Sii,
     {"EnableHPD=AUTO", "EnableRecalculatingAviIfChecksum=false", "ForcedSignalType=AUTO", "HdcpVersion=2"},
     {"HdcpMode=2", "ForcedSignalType=0 HdcpMode=2 EnableScrambling=0 EnableHdmi2TmdsClockRatio=0 Mute=0 "
                    "EnableHpd=0 EnableRecalculatingAviIfChecksum=0"},
     {"HdcpVersion=2"},
     {"relaxed"}},
    {"inputDp",
     false,
     Kind::Dp,
     {"Conversion=OFF", "DpMaxLaneCount=4", "DpMaxLinkRate=HBR2", "EnablePower=true",
      "EnableRecalculatingAviIfChecksum=false", "ForcedSignalType=AUTO", "HdcpVersion=2", "TpgMode=0"},
     {"HdcpMode=2", "DpMaxLaneCount=4", "DpMaxLinkRate=2", "DpOutPowerEnableRequest=1 DpOutEnablePower=1",
      "ForcedSignalType=0 HdcpMode=2 EnableScrambling=0 EnableHdmi2TmdsClockRatio=0 Mute=0 "
      "EnableRecalculatingAviIfChecksum=0 DpMaxLinkRate=2 DpMaxLaneCount=4 DpOutPowerEnableRequest=1 "
      "DpTpgMode=0 "
      "DpConversion=0 DpOutEnablePower=1"},
     {"DpMaxLaneCount=4", "DpMaxLinkRate=HBR2", "EnablePower=true", "HdcpVersion=2"},
     {"relaxed"}},
    {"outputEp",
     true,
     Kind::Ep,
     {"Conversion=OFF", "Enable5V=true", "ForcedHdmi2TmdsClockRate=AUTO", "ForcedScrambling=AUTO",
      "ForcedSignalType=AUTO", "HdcpMode=AUTO"},
     {"Enable5V=1", "Enable5V=1 ForcedSignalType=0 Conversion=0 HdcpMode=0 ExpectedScrambling=0 "
                    "ExpectedTmdsClockRatio=0 EnableScrambling=0 EnableHdmi2TmdsClockRatio=0 Mute=0"},
     {"Enable5V=true"},
     {"auto"}},
    {"outputSii",
     true,
     Kind::Sii,
     {"Conversion=OFF", "Enable5V=true", "ForcedHdmi2TmdsClockRate=AUTO", "ForcedScrambling=AUTO",
      "ForcedSignalType=AUTO", "HdcpMode=AUTO"},
     {"Enable5V=1", "Enable5V=1 ForcedSignalType=0 Conversion=0 HdcpMode=0 ExpectedScrambling=0 "
                    "ExpectedTmdsClockRatio=0 EnableScrambling=0 EnableHdmi2TmdsClockRatio=0 Mute=0"},
     {"Enable5V=true"},
     {"auto"}},
    {"outputDp",
     true,
     Kind::Dp,
     {"DpForcedLaneCount=4", "DpForcedLaneLevel=0;0;", "DpForcedLinkRate=HBR2", "DpForcedMode=false",
      "EnablePower=true", "HdcpMode=AUTO"},
     {"DpOutPowerEnableRequest=1 DpOutEnablePower=1", "DpOutForcedLaneCount=4", "DpOutForcedLinkRate=2",
      "DpOutForcedVoltageLevel=0 DpOutForcedPreemphasisLevel=0",
      "DpOutPowerEnableRequest=1 DpOutForcedMode=0 DpOutForcedLaneCount=4 DpOutForcedLinkRate=2 "
      "DpOutForcedVoltageLevel=0 DpOutForcedPreemphasisLevel=0 DpOutEnablePower=1"},
     {"DpForcedLaneCount=4", "DpForcedLaneLevel=0;0;", "DpForcedLinkRate=HBR2", "EnablePower=true"},
     {"auto"}},
};

// The generator names each instance after its case, so case names must stay unique and be valid
// test-name identifiers.
INSTANTIATE_TEST_SUITE_P(Ports, InitialSettingsTest, testing::ValuesIn(initialCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// ---- SETs ----

struct SetCase {
    const char* name;
    bool output;
    Kind kind;
    const char* property;
    const char* text;
    const char* answer; // the text written back, or "error <code>"
    Texts sent;
    const char* stored; // the property's row afterwards, "" for none
};

class SettingSetTest : public testing::TestWithParam<SetCase> {};

TEST_P(SettingSetTest, aChangeIsStoredThenSentAloneAndARepeatDoesNothing)
{
    const SetCase& c = GetParam();
    VideoPort port(c.output, c.kind);
    // The defaults are sent and drained first, so the fifo then holds only what the SET sends.
    port.initialSettings();
    EXPECT_EQ(VideoPort::set(*port.node, c.property, c.text), c.answer);
    EXPECT_EQ(port.fifo.take(), c.sent);
    EXPECT_EQ(port.storedValue(*port.node, c.property), c.stored);
    // The value held, SET again: the same answer, nothing stored or sent.
    const std::string again = std::string(c.answer).rfind("error", 0) == 0 ? c.text : c.answer;
    EXPECT_EQ(VideoPort::set(*port.node, c.property, again.c_str()), c.answer);
    EXPECT_EQ(port.fifo.take(), Texts{});
    EXPECT_TRUE(port.store.log.lines().empty());
}

// Here "error 2" comes when the node does not show the property and "error 4" when the value is
// refused, leaving the stored row as it was. Off states are sent as 2 (Enable5V, EnableHpd,
// EnableScrambling). DpForcedLaneLevel takes exactly two numbers from 0 to 3 whose sum is at most
// 3, so "0;3;" passes and "2;2;" fails; a leading blank is skipped and text after a number is
// dropped, so "1x;1;" reads "1;1;". An output's HdcpMode is stored but sends nothing.
const SetCase setCases[] = {
    {"conversionInAnyCase", true, Kind::Ep, "Conversion", "left", "LEFT", {"Conversion=2"}, "LEFT"},
    {"enable5VOffIs2", true, Kind::Ep, "Enable5V", "false", "false", {"Enable5V=2"}, "false"},
    {"signalTypeDvi", true, Kind::Ep, "ForcedSignalType", "DVI", "DVI", {"ForcedSignalType=1"}, "DVI"},
    {"forcedScramblingOff", true, Kind::Sii, "ForcedScrambling", "off", "OFF", {"EnableScrambling=2"}, "OFF"},
    {"hdcpLevelBeyondTheTable", false, Kind::Ep, "HdcpVersion", "4", "error 4", {}, "2"},
    {"siiConversion422", true, Kind::Sii, "Conversion", "422", "422", {"Conversion=4"}, "422"},
    {"siiConversion420Refused", true, Kind::Sii, "Conversion", "420", "error 4", {}, ""},
    {"siiInputHasNoHdcp1", false, Kind::Sii, "HdcpVersion", "1", "error 4", {}, "2"},
    {"siiInputHasNoForcedHpd", false, Kind::Sii, "EnableHPD", "ON", "error 4", {}, ""},
    {"siiInputHpdOff", false, Kind::Sii, "EnableHPD", "OFF", "OFF", {"EnableHpd=2"}, "OFF"},
    {"dpInputHasNoHpd", false, Kind::Dp, "EnableHPD", "AUTO", "error 2", {}, ""},
    {"tpgModeReadsOneOrZero", false, Kind::Dp, "TpgMode", "true", "1", {"DpTpgMode=1"}, "1"},
    {"dpInputConversion420", false, Kind::Dp, "Conversion", "420", "420", {"DpConversion=2"}, "420"},
    {"dpInputLaneCount3Refused", false, Kind::Dp, "DpMaxLaneCount", "3", "error 4", {}, "4"},
    {"aviChecksumAsOne",
     false,
     Kind::Ep,
     "EnableRecalculatingAviIfChecksum",
     "1",
     "true",
     {"EnableRecalculatingAviIfChecksum=1"},
     "true"},
    {"muteIsNotShown", false, Kind::Ep, "Mute", "true", "error 2", {}, ""},
    {"outputHdcpLevelIsNotShown", true, Kind::Ep, "HdcpVersion", "3", "error 2", {}, ""},
    {"laneLevels",
     true,
     Kind::Dp,
     "DpForcedLaneLevel",
     "2;1;",
     "2;1;",
     {"DpOutForcedVoltageLevel=2 DpOutForcedPreemphasisLevel=1"},
     "2;1;"},
    {"laneLevelsUpTo3",
     true,
     Kind::Dp,
     "DpForcedLaneLevel",
     "0;3;",
     "0;3;",
     {"DpOutForcedVoltageLevel=0 DpOutForcedPreemphasisLevel=3"},
     "0;3;"},
    {"laneLevelsSum4", true, Kind::Dp, "DpForcedLaneLevel", "2;2;", "error 4", {}, "0;0;"},
    {"laneLevelAbove3", true, Kind::Dp, "DpForcedLaneLevel", "4;0;", "error 4", {}, "0;0;"},
    {"laneLevelNegative", true, Kind::Dp, "DpForcedLaneLevel", "-1;0;", "error 4", {}, "0;0;"},
    {"laneLevelsOneItem", true, Kind::Dp, "DpForcedLaneLevel", "1;", "error 4", {}, "0;0;"},
    {"laneLevelNoNumber", true, Kind::Dp, "DpForcedLaneLevel", "x;1;", "error 4", {}, "0;0;"},
    {"laneLevelBlankFirst",
     true,
     Kind::Dp,
     "DpForcedLaneLevel",
     " 1;2;",
     "1;2;",
     {"DpOutForcedVoltageLevel=1 DpOutForcedPreemphasisLevel=2"},
     "1;2;"},
    {"laneLevelTrailingText",
     true,
     Kind::Dp,
     "DpForcedLaneLevel",
     "1x;1;",
     "1;1;",
     {"DpOutForcedVoltageLevel=1 DpOutForcedPreemphasisLevel=1"},
     "1;1;"},
    {"laneCountOf2", true, Kind::Dp, "DpForcedLaneCount", "2", "2", {"DpOutForcedLaneCount=2"}, "2"},
    {"hdcpModeSendsNothingOfItsOwn", true, Kind::Ep, "HdcpMode", "always", "ALWAYS", {}, "ALWAYS"},
    {"hdcpModeOutsideTheTable", true, Kind::Dp, "HdcpMode", "never", "error 4", {}, ""},
};

INSTANTIATE_TEST_SUITE_P(Settings, SettingSetTest, testing::ValuesIn(setCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// ---- HDCP links ----

TEST(VideoSettingsHdcpTest, anOutputsHdcpModeSteersItsManagerOnly)
{
    VideoPort port(true, Kind::Sii);
    port.initialSettings();
    EXPECT_EQ(VideoPort::set(*port.node, "HdcpMode", "always"), "ALWAYS");
    EXPECT_EQ(VideoPort::set(*port.node, "Conversion", "422"), "422");
    // initialSettings gives "auto", the SET gives "always", and the Conversion change adds no call
    // to the manager.
    EXPECT_EQ(port.hdcp.calls, (Texts{"auto", "always"}));
    port.fifo.take();

    // factoryDefaults: back to AUTO, the hidden HDCP level stays as it is.
    port.container->enumField(Container::HdcpVersion)->setNumericValue(3);
    port.fifo.take();
    EXPECT_EQ(VideoPort::call(*port.node, "factoryDefaults"), "ok");
    // Only Conversion goes out: it was the one sent field away from its default, and HdcpMode
    // sends nothing of its own.
    EXPECT_EQ(port.fifo.take(), Texts{"Conversion=0"});
    EXPECT_EQ(textOf(port, "HdcpMode"), "AUTO");
    EXPECT_EQ(port.hdcp.calls.back(), "auto");
    EXPECT_EQ(port.container->enumField(Container::HdcpVersion)->getNumericValue(), 3);

    // A new daemon finds ALWAYS stored and tells the manager after the settings went out.
    EXPECT_EQ(VideoPort::set(*port.node, "HdcpMode", "ALWAYS"), "ALWAYS");
    port.restart();
    port.hdcp.calls.clear();
    port.initialSettings();
    EXPECT_EQ(port.hdcp.calls.back(), "always");
    EXPECT_EQ(textOf(port, "HdcpMode"), "ALWAYS");
}

TEST(VideoSettingsHdcpTest, everyHdcpLevelChangeOfAnInputTellsItsStrictness)
{
    VideoPort port(false, Kind::Ep);
    // The cast holds because build() made an EzrInputVideoSettingsNode for an input port.
    auto& input = static_cast<EzrInputVideoSettingsNode&>(*port.node);
    port.initialSettings();
    EXPECT_FALSE(input.isHdcpStrict());
    EXPECT_EQ(VideoPort::set(*port.node, "HdcpVersion", "3"), "3");
    EXPECT_TRUE(input.isHdcpStrict());
    EXPECT_EQ(port.fifo.take(), Texts{"HdcpMode=3"});
    EXPECT_EQ(VideoPort::set(*port.node, "HdcpVersion", "2"), "2");
    EXPECT_FALSE(input.isHdcpStrict());
    EXPECT_EQ(VideoPort::set(*port.node, "HdcpVersion", "0"), "0");
    EXPECT_EQ(VideoPort::call(*port.node, "factoryDefaults"), "ok");
    // Five calls: initialSettings, the three SETs and factoryDefaults. Every level change tells
    // the strictness even when it stays relaxed (2, then 0); only level 3 is strict.
    EXPECT_EQ(port.hdcp.calls, (Texts{"relaxed", "strict", "relaxed", "relaxed", "relaxed"}));
    EXPECT_EQ(port.storedValue(*port.node, "HdcpVersion"), "2");

    // The stored strict level reaches the extractor at the next start.
    EXPECT_EQ(VideoPort::set(*port.node, "HdcpVersion", "3"), "3");
    // Cleared before the restart, so the single "strict" expected below is all that the rebuild
    // and its first send tell.
    port.hdcp.calls.clear();
    port.restart();
    port.initialSettings();
    EXPECT_EQ(port.hdcp.calls, Texts{"strict"});
}

// ---- methods ----

TEST(VideoSettingsMethodsTest, factoryDefaultsPutsBackWhatTheDirectionOwns)
{
    VideoPort input(false, Kind::Dp);
    input.initialSettings();
    // One change for each property a Dp input shows, each away from its default.
    const std::pair<const char*, const char*> changes[] = {{"HdcpVersion", "0"},
                                                           {"DpMaxLaneCount", "1"},
                                                           {"DpMaxLinkRate", "RBR"},
                                                           {"EnablePower", "false"},
                                                           {"TpgMode", "1"},
                                                           {"Conversion", "422"},
                                                           {"ForcedSignalType", "HDMI"},
                                                           {"EnableRecalculatingAviIfChecksum", "true"}};
    for (const auto& [name, text] : changes) {
        // rfind("error", 0) == 0 tests for the error prefix; every change must be accepted or
        // factoryDefaults would have less to put back.
        ASSERT_NE(VideoPort::set(*input.node, name, text).rfind("error", 0), 0u) << name;
    }
    input.fifo.take();
    EXPECT_EQ(VideoPort::call(*input.node, "factoryDefaults"), "ok");
    EXPECT_EQ(VideoPort::shown(*input.node),
              (Texts{"Conversion=OFF", "DpMaxLaneCount=4", "DpMaxLinkRate=HBR2", "EnablePower=true",
                     "EnableRecalculatingAviIfChecksum=false", "ForcedSignalType=AUTO", "HdcpVersion=2",
                     "TpgMode=0"}));
    // Eight changed properties give eight messages, one for each reset value.
    EXPECT_EQ(input.fifo.take().size(), 8u) << "each reset value alone";
    EXPECT_EQ(VideoPort::call(*input.node, "factoryDefaults"), "ok");
    EXPECT_EQ(input.fifo.take(), Texts{}) << "nothing changed, nothing sent";

    // The forced link of a DisplayPort output is not a factory setting.
    VideoPort output(true, Kind::Dp);
    output.initialSettings();
    EXPECT_EQ(VideoPort::set(*output.node, "DpForcedMode", "true"), "true");
    EXPECT_EQ(VideoPort::set(*output.node, "DpForcedLaneLevel", "1;1;"), "1;1;");
    EXPECT_EQ(VideoPort::set(*output.node, "EnablePower", "false"), "false");
    output.fifo.take();
    EXPECT_EQ(VideoPort::call(*output.node, "factoryDefaults"), "ok");
    // Only the power pair goes out; DpForcedMode and DpForcedLaneLevel keep their SET values, as
    // the stored rows show.
    EXPECT_EQ(output.fifo.take(), Texts{"DpOutPowerEnableRequest=1 DpOutEnablePower=1"});
    EXPECT_EQ(output.storedValue(*output.node, "DpForcedLaneLevel"), "1;1;");
    EXPECT_EQ(output.storedValue(*output.node, "DpForcedMode"), "true");
}

struct MethodCase {
    bool output;
    Kind kind;
    // Whether the port answers dpLinkTrain; in the instantiation only the Dp kinds do.
    bool linkTraining;
};

class DpLinkTrainTest : public testing::TestWithParam<MethodCase> {};

TEST_P(DpLinkTrainTest, onlyDisplayPortPortsTrainTheLinkEachTimeAsked)
{
    VideoPort port(GetParam().output, GetParam().kind);
    // factoryDefaults has an empty description on every direction and kind.
    EXPECT_EQ(port.node->getMethod("factoryDefaults")->getDescription(), std::string());
    if (!GetParam().linkTraining) {
        // Ports that cannot train the link answer "error 2", the same code as an unshown property,
        // and send nothing.
        EXPECT_EQ(VideoPort::call(*port.node, "dpLinkTrain"), "error 2");
        EXPECT_EQ(port.fifo.take(), Texts{});
        return;
    }
    EXPECT_EQ(VideoPort::call(*port.node, "dpLinkTrain"), "ok");
    EXPECT_EQ(VideoPort::call(*port.node, "dpLinkTrain"), "ok");
    // A repeated request is sent again each time, unlike a SET of a value already held.
    EXPECT_EQ(port.fifo.take(), (Texts{"DpLinkTrainRequest=1", "DpLinkTrainRequest=1"}));
    EXPECT_TRUE(port.storedOf(*port.node).empty()) << "the request is not a setting";
}

INSTANTIATE_TEST_SUITE_P(Ports, DpLinkTrainTest,
                         testing::Values(MethodCase{false, Kind::Ep, false},
                                         MethodCase{false, Kind::Sii, false},
                                         MethodCase{false, Kind::Dp, true}, MethodCase{true, Kind::Ep, false},
                                         MethodCase{true, Kind::Sii, false},
                                         MethodCase{true, Kind::Dp, true}));

// ---- readback ----

TEST(VideoSettingsReadbackTest, theBoardsForcedLinkValuesAreTakenStoredAndSentBack)
{
    VideoPort port(true, Kind::Dp);
    port.initialSettings();
    VideoSettingsMessage message;
    // The view writes into message; fields not set here stay unset, which the one-level case below
    // relies on.
    PbVideoSettings view(&message);
    view.setDpOutForcedVoltageLevel(2);
    view.setDpOutForcedPreemphasisLevel(1);
    view.setDpOutForcedMode(true);
    view.setDpOutForcedLaneCount(2);
    view.setDpOutForcedLinkRate(1);
    view.setForcedSignalType(1); // not taken
    port.node->update(view);
    // The taken values go back to the board in this order, the two levels together in one message.
    EXPECT_EQ(port.fifo.take(), (Texts{"DpOutForcedMode=1", "DpOutForcedLaneCount=2", "DpOutForcedLinkRate=1",
                                       "DpOutForcedVoltageLevel=2 DpOutForcedPreemphasisLevel=1"}));
    // Link rate 1 is stored as HBR and the levels are joined as "2;1;"; EnablePower=true is the
    // row left from initialSettings.
    EXPECT_EQ(port.storedOf(*port.node),
              (Texts{"DpForcedLaneCount=2", "DpForcedLaneLevel=2;1;", "DpForcedLinkRate=HBR",
                     "DpForcedMode=true", "EnablePower=true"}));
    port.node->update(view);
    EXPECT_EQ(port.fifo.take(), Texts{}) << "the same values again change nothing";

    // Only one level: the pair goes out whole with the other one kept.
    VideoSettingsMessage one;
    PbVideoSettings oneView(&one);
    oneView.setDpOutForcedPreemphasisLevel(0);
    port.node->update(oneView);
    // The voltage level 2 comes from the earlier update, kept by the node, so the pair still goes
    // out whole.
    EXPECT_EQ(port.fifo.take(), Texts{"DpOutForcedVoltageLevel=2 DpOutForcedPreemphasisLevel=0"});
}

TEST(VideoSettingsReadbackTest, aPortWithoutTheForcedLinkIgnoresTheBoardsValues)
{
    // An Ep output shows no forced-link properties, and even Conversion from the board is not
    // taken.
    VideoPort port(true, Kind::Ep);
    port.initialSettings();
    const Texts before = VideoPort::shown(*port.node);
    VideoSettingsMessage message;
    PbVideoSettings view(&message);
    view.setDpOutForcedVoltageLevel(2);
    view.setDpOutForcedMode(true);
    view.setConversion(2);
    port.node->update(view);
    EXPECT_EQ(port.fifo.take(), Texts{});
    EXPECT_EQ(VideoPort::shown(*port.node), before);
}

// ---- a board queue that is full ----

TEST(VideoSettingsSendTest, aRefusedSendIsNotReportedAndTheSettingHolds)
{
    VideoPort port(false, Kind::Dp);
    port.initialSettings();
    // With full set, every send to the fifo is refused.
    port.fifo.full = true;
    // The SET still answers and stores the new value although nothing reaches the board.
    EXPECT_EQ(VideoPort::set(*port.node, "Conversion", "420"), "420");
    EXPECT_EQ(port.storedValue(*port.node, "Conversion"), "420");
    EXPECT_EQ(VideoPort::call(*port.node, "dpLinkTrain"), "ok");
    port.node->sendAllSettings();
    EXPECT_EQ(port.fifo.take(), Texts{});
    EXPECT_TRUE(port.store.log.lines().empty()) << "nothing is logged";

    // Room again: the next change goes alone; the refused ones are not sent again.
    port.fifo.full = false;
    EXPECT_EQ(VideoPort::set(*port.node, "Conversion", "OFF"), "OFF");
    // Only the new change is sent; the Conversion=420 and the link-train request that were refused
    // stay unsent.
    EXPECT_EQ(port.fifo.take(), Texts{"DpConversion=0"});
    EXPECT_TRUE(port.store.log.lines().empty());
}

// ---- help texts, as clients read them ----

struct HelpCase {
    bool output;
    Kind kind;
    const char* property;
    const char* text;
};

class HelpTextTest : public testing::TestWithParam<HelpCase> {};

TEST_P(HelpTextTest, textsAreTheProductsOwn)
{
    VideoPort port(GetParam().output, GetParam().kind);
    std::shared_ptr<Property> property = port.node->getProperty(GetParam().property);
    // The HDCP level of an output is not shown, but has its text all the same.
    Property* described = property ? property.get() : port.container->property(Container::HdcpVersion);
    ASSERT_NE(described, nullptr);
    // STREQ compares the whole text, so any change of wording, spacing or punctuation fails the
    // case.
    EXPECT_STREQ(described->getDescription(), GetParam().text);
}

// The same property name can carry a different text per chip and direction; e.g. the HDCP levels
// listed for a Sii input omit 1, matching the refused SET of "1" above.
INSTANTIATE_TEST_SUITE_P(
    Ports, HelpTextTest,
    testing::Values(
        HelpCase{true, Kind::Ep, "Enable5V", "[\"false\" | \"true\"] Enables/disables power 5V output"},
        HelpCase{
            true, Kind::Ep, "ForcedSignalType",
            "[\"DVI\" | \"HDMI\" | \"AUTO\"] Sets the signal type of the video (AUTO=output matches input)"},
        HelpCase{true, Kind::Ep, "Conversion",
                 "[\"OFF\" | \"420\" | \"LEFT\" | \"RIGHT\"] Sets video splitter mode (OFF=no splitting, "
                 "420=converts "
                 "to YCbCr 4:2:0, LEFT=outputs left side, RIGHT=outputs right side)"},
        HelpCase{
            true, Kind::Ep, "ForcedScrambling",
            "[\"AUTO\" | \"ON\" | \"OFF\"] Sets the scrambling state for the outgoing signal (AUTO: output "
            "setting matches input)"},
        HelpCase{true, Kind::Ep, "ForcedHdmi2TmdsClockRate",
                 "[\"AUTO\" | \"ON\" | \"OFF\"] Sets TMDS clock rate for the outgoing signal (AUTO: output "
                 "setting "
                 "matches input)"},
        HelpCase{true, Kind::Ep, "HdcpVersion",
                 "[\"0\" | \"1\" | \"2\" | \"3\"] Sets required HDCP level (0=HDCP disabled, 1=HDCP 1.4, "
                 "2=HDCP 2.2 "
                 "type 0, 3=HDCP 2.2 type 1)"},
        HelpCase{
            true, Kind::Ep, "HdcpMode",
            "[\"AUTO\" | \"ALWAYS\"] Set to ALWAYS to enable maximum possible encription all the time (e.g. "
            "encript originally unencrypted streams)"},
        HelpCase{
            true, Kind::Sii, "Conversion",
            "[\"OFF\" | \"422\"] Sets video splitter mode (OFF=no splitting, 422=converts to YCbCr 4:2:2)"},
        HelpCase{true, Kind::Dp, "EnablePower",
                 "[true|false] Enables or disables 3v3 powrering on DP_PWR pin."},
        HelpCase{true, Kind::Dp, "DpForcedMode",
                 "[false|true] Disables or enables forced mode where link parameters are set manually."},
        HelpCase{true, Kind::Dp, "DpForcedLaneCount", "[1|2|4] Sets the lane count in forced mode."},
        HelpCase{true, Kind::Dp, "DpForcedLinkRate",
                 "[RBR|HBR|HBR2] Sets the displayport link rate in forced mode."},
        HelpCase{true, Kind::Dp, "DpForcedLaneLevel",
                 "[<0|1|2|3>;<0|1|2|3>;] Forced voltage level and preemphasis level on main link lanes.The "
                 "sum of the "
                 "two numbers cannot be greater than 3."},
        HelpCase{
            false, Kind::Ep, "HdcpVersion",
            "[\"0\" | \"1\" | \"2\" | \"3\"] Sets maximum enabled HDCP level (0=HDCP disabled, 1=HDCP 1.4, "
            "2=HDCP 2.2, 3=HDCP 2.2 Strict)"},
        HelpCase{
            false, Kind::Ep, "EnableHPD",
            "[\"AUTO\" | \"ON\" | \"OFF\"] Sets the HPD signal state (AUTO: state matches input 5V state)"},
        HelpCase{
            false, Kind::Ep, "EnableRecalculatingAviIfChecksum",
            "[\"false\" | \"true\"] Enables/disables workaround for malformed video caused by incorrect AVI "
            "InfoFrame checksum."},
        HelpCase{false, Kind::Sii, "HdcpVersion",
                 "[\"0\" | \"2\" | \"3\"] Shows maximum enabled HDCP level (0=HDCP disabled, 2=HDCP 2.2, "
                 "3=HDCP 2.2 "
                 "Strict)"},
        HelpCase{false, Kind::Sii, "EnableHPD",
                 "[\"AUTO\" | \"OFF\"] Sets the HPD signal state (AUTO: state matches input 5V state)"},
        HelpCase{
            false, Kind::Dp, "HdcpVersion",
            "[\"0\" | \"1\" | \"2\" | \"3\"] Shows maximum enabled HDCP level (0=HDCP disabled, 1=HDCP 1.x, "
            "2=HDCP 2.2, 3=HDCP 2.2 Strict)"},
        HelpCase{false, Kind::Dp, "DpMaxLaneCount", "[1|2|4] DisplayPort input lane count capability"},
        HelpCase{false, Kind::Dp, "DpMaxLinkRate", "[RBR|HBR|HBR2] DisplayPort max link rate availability"},
        HelpCase{false, Kind::Dp, "EnablePower",
                 "[true|false] Enables or disables 3v3 powering on DP_PWR pin"},
        HelpCase{false, Kind::Dp, "TpgMode", "[0 | 1] 0 - Test pattern disabled, 1 - Test pattern enabled"},
        HelpCase{false, Kind::Dp, "Conversion",
                 "[\"OFF\" | \"422\" | \"420\"]  0 - No conversion, 1 - RGB to YUV422 conversion enable, 2 - "
                 "RGB to "
                 "YUV420 conversion enable"}));

} // namespace

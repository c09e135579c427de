/*
 * Tests the crosspoint layers and their manager. A parameterized table fixes the constant
 * properties of each of the six layer kinds. A fixture checks how a layer folds queued switches
 * into one pending entry per destination. The Manager tests cover creating, looking up and
 * destroying layers, port counts, per-type enable flags and the Serial layer's direction change
 * while connections exist. Tests that use the singleton instance rely on the Manager fixture's
 * TearDown to destroy every layer and reset the counts and logger, so nothing leaks into the next
 * test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "RecordingLog.hpp"
#include "RecordingPortConfig.hpp"
#include "crosspoint/AudioLayers.hpp"
#include "crosspoint/FPGALayer.hpp"
#include "crosspoint/PhysicalCrosspoint.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"
#include "crosspoint/VideoLayer.hpp"

namespace {

// One row per layer kind: a factory for the layer and the value each property getter must return;
// label becomes the test instance name.
struct KindCase {
    const char* label;
    std::function<std::unique_ptr<Layer>()> make;
    LayerType type;
    const char* name;
    const char* displayName;
    bool bidirectional;
    bool mute;
    uint8_t subports;
    // Maximum destinations per source: 1 on USB-KVM, so a source may feed only one destination
    // there.
    uint16_t maxDstToSrc;
    uint16_t maxSrcToDst;
    // Whether the layer's outputs and inputs count as sources and as destinations; all four are
    // true on the fully bidirectional layers.
    bool outputsSources, inputsSources, outputsDestinations, inputsDestinations;
    uint8_t vcps;
    bool fullyBidirectional;
};

class LayerKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(LayerKinds, HaveTheirFixedProperties)
{
    const KindCase& expected = GetParam();
    const std::unique_ptr<Layer> layer = expected.make();
    EXPECT_EQ(expected.type, layer->getType());
    EXPECT_STREQ(expected.name, layer->getName());
    EXPECT_STREQ(expected.displayName, layer->getDisplayName());
    EXPECT_EQ(expected.bidirectional, layer->isBidirectional());
    // isUnidirectional must be the exact negation of isBidirectional for every kind.
    EXPECT_EQ(!expected.bidirectional, layer->isUnidirectional());
    EXPECT_EQ(expected.mute, layer->isMuteAvailable());
    EXPECT_EQ(expected.subports, layer->getSubportCount());
    EXPECT_EQ(expected.maxDstToSrc, layer->getMaxDstToSrc());
    EXPECT_EQ(expected.maxSrcToDst, layer->getMaxSrcToDst());
    EXPECT_EQ(expected.outputsSources, layer->outputsAreSources());
    EXPECT_EQ(expected.inputsSources, layer->inputsAreSources());
    EXPECT_EQ(expected.outputsDestinations, layer->outputsAreDestinations());
    EXPECT_EQ(expected.inputsDestinations, layer->inputsAreDestinations());
    EXPECT_EQ(expected.vcps, layer->getVcpPortCount());
    // hasVcpPorts must be true exactly when the VCP count is above zero: 32 on Serial and Ir, 16
    // on UsbKvm, none elsewhere.
    EXPECT_EQ(expected.vcps > 0, layer->hasVcpPorts());
    EXPECT_EQ(expected.fullyBidirectional, layer->isFullyBidirectional());
    // No layer built here has a switch preparation, because the video one depends on the static
    // portConfigInterface tested below.
    EXPECT_EQ(nullptr, layer->getSwitchPreparation());
}

// Reading one row, Serial: bidirectional, no mute, 4 subports, at most 1 destination per source
// and 1 source per destination, all four source and destination flags, 32 VCPs, fully
// bidirectional. Video and FwdAudio allow 0xFFFF destinations per source; RetAudio differs from
// FwdAudio only in flipping which side its inputs and outputs play. The last lambda turns each
// label into the instance name, giving names such as
// AllSix/LayerKinds.HaveTheirFixedProperties/Serial.
INSTANTIATE_TEST_SUITE_P(
    AllSix, LayerKinds,
    ::testing::Values(
        KindCase{"Video", [] { return std::make_unique<VideoLayer>(nullptr, nullptr); }, LayerType_video,
                 "VIDEO", "Video", false, true, 0, 0xFFFF, 1, false, true, true, false, 0, false},
        KindCase{"FwdAudio", [] { return std::make_unique<ForwardAudioLayer>(nullptr); }, LayerType_fwdAudio,
                 "FWDAUDIO", "FwdAudio", false, true, 0, 0xFFFF, 1, false, true, true, false, 0, false},
        KindCase{"RetAudio", [] { return std::make_unique<ReturnAudioLayer>(nullptr); }, LayerType_retAudio,
                 "RETAUDIO", "RetAudio", false, true, 0, 0xFFFF, 1, true, false, false, true, 0, false},
        KindCase{"Serial", [] { return std::make_unique<SerialLayer>(); }, LayerType_serial, "SERIAL",
                 "Serial", true, false, 4, 1, 1, true, true, true, true, 32, true},
        KindCase{"Ir", [] { return std::make_unique<InfraLayer>(); }, LayerType_ir, "IR", "Ir", true, true, 2,
                 1, 1, true, true, true, true, 32, true},
        KindCase{"UsbKvm", [] { return std::make_unique<UsbKVMLayer>(); }, LayerType_usbKvm, "USBKVM",
                 "UsbKvm", true, true, 1, 1, 1, false, true, true, false, 16, false}),
    [](const ::testing::TestParamInfo<KindCase>& testInfo) { return std::string(testInfo.param.label); });

TEST(VideoLayer, SwitchPreparationIsTheBootsPortConfigInterface)
{
    CallJournal journal;
    RecordingPortConfig portConfig(journal);
    VideoLayer video(nullptr, nullptr);
    EXPECT_EQ(nullptr, video.getSwitchPreparation());
    // portConfigInterface is static and so shared by every VideoLayer; it is reset to nullptr
    // afterwards so that later tests again see no switch preparation.
    VideoLayer::portConfigInterface = &portConfig;
    EXPECT_EQ(&portConfig, video.getSwitchPreparation());
    VideoLayer::portConfigInterface = nullptr;
}

// One crosspoint update of the pending list, on ports of a real crosspoint.
class PendingSwitches : public ::testing::Test {
protected:
    // Port numbers start at 1; subport 0 is the port itself.
    PhysicalPort* in(uint16_t n) { return crosspoint.getPort(PortDirection::Input, n, 0); }
    PhysicalPort* out(uint16_t n) { return crosspoint.getPort(PortDirection::Output, n, 0); }

    // Renders each pending entry with its source and destination ids in three hex digits: input 2
    // to output 1 reads "connect 102>001". The 32-byte buffer holds the longest form, "disconnect
    // XXX>XXX", with room to spare.
    std::vector<std::string> pending() const
    {
        std::vector<std::string> entries;
        for (const Layer::PendingSwitch& entry : layer->getPendingSwitches()) {
            char text[32];
            std::snprintf(text, sizeof(text), "%s %03X>%03X", entry.connect ? "connect" : "disconnect",
                          entry.source, entry.destination);
            entries.emplace_back(text);
        }
        return entries;
    }

    // crosspoint is declared before layer, so it is built first and getLayer has a layer to
    // return.
    PhysicalCrosspoint crosspoint{std::make_unique<VideoLayer>(nullptr, nullptr), 8, 8};
    Layer* layer = crosspoint.getLayer();
};

// Traced per destination: out(1) gets I1 and then I2, and the later connect wins; out(2)'s
// disconnect followed by a connect becomes a connect of I3; out(3)'s connect of I4 survives the
// disconnect. Each destination keeps the place of its first queued entry.
TEST_F(PendingSwitches, OneEntryPerDestinationInFirstQueuedOrder)
{
    layer->initPending();
    layer->queueSwitch(in(1), out(1), true);
    layer->queueSwitch(in(2), out(1), true); // a connect takes over
    layer->queueSwitch(in(1), out(2), false);
    layer->queueSwitch(in(3), out(2), true); // disconnect then connect: an ordinary switch
    layer->queueSwitch(in(4), out(3), true);
    layer->queueSwitch(in(4), out(3), false); // a disconnect never overrides
    EXPECT_EQ((std::vector<std::string>{"connect 102>001", "connect 103>002", "connect 104>003"}), pending());
    layer->clearPendingSwitches();
    EXPECT_TRUE(pending().empty());

    // Nothing carries over to the next update.
    layer->initPending();
    layer->queueSwitch(in(5), out(1), false);
    EXPECT_EQ((std::vector<std::string>{"disconnect 105>001"}), pending());
    layer->clearPendingSwitches();
}

class Manager : public ::testing::Test {
protected:
    // Resets the singleton instance only: every layer type is destroyed, the port counts go back
    // to 0 and the logger is removed. Tests that build their own local manager are unaffected by
    // it.
    void TearDown() override
    {
        PhysicalCrosspointManager& manager = PhysicalCrosspointManager::instance();
        for (uint32_t type = 0; type < kLayerTypeCount; ++type) {
            manager.destroyLayer(static_cast<LayerType>(type));
        }
        manager.setPortCounts(0, 0);
        manager.setLogger(nullptr);
    }
};

TEST_F(Manager, LooksUpNothingBeforeLayersExist)
{
    // A locally built manager starts with no layers at all.
    PhysicalCrosspointManager manager;
    for (uint32_t type = 0; type < kLayerTypeCount; ++type) {
        EXPECT_EQ(nullptr, manager.getLayer(static_cast<LayerType>(type)));
        EXPECT_EQ(nullptr, manager.getPhysicalCrosspoint(static_cast<LayerType>(type)));
    }
    // A null layer pointer and LayerType_none both give nullptr, and destroying a layer that does
    // not exist does nothing.
    EXPECT_EQ(nullptr, manager.getPhysicalCrosspoint(static_cast<const Layer*>(nullptr)));
    EXPECT_EQ(nullptr, manager.getPhysicalCrosspoint(LayerType_none));
    manager.destroyLayer(LayerType_ir); // nothing to destroy
    EXPECT_EQ(nullptr, manager.getLayer(LayerType_ir));
}

TEST_F(Manager, CreatesEachKindWithTheStoredCounts)
{
    PhysicalCrosspointManager manager;
    // The counts must be set before createAllLayers; every type then gets 4 inputs and 6 outputs.
    manager.setPortCounts(4, 6);
    manager.createAllLayers();
    for (uint32_t type = 0; type < kLayerTypeCount; ++type) {
        const PhysicalCrosspoint* crosspoint = manager.getPhysicalCrosspoint(static_cast<LayerType>(type));
        ASSERT_NE(nullptr, crosspoint);
        // Layer types are numbered 0 to kLayerTypeCount-1, and the crosspoint created for each
        // number holds a layer of that type.
        EXPECT_EQ(type, crosspoint->getLayer()->getType());
        EXPECT_EQ(crosspoint, manager.getPhysicalCrosspoint(crosspoint->getLayer()));
        EXPECT_EQ(4, crosspoint->getInputCount());
        EXPECT_EQ(6, crosspoint->getOutputCount());
    }
    manager.destroyLayer(LayerType_serial);
    EXPECT_EQ(nullptr, manager.getLayer(LayerType_serial));
}

TEST_F(Manager, VideoLayerCreatedBeforeThePortCountsHasNoPorts)
{
    PhysicalCrosspointManager manager;
    // No port counts are set first, so the video crosspoint has no input 1 and an empty output
    // matrix.
    manager.createLayer(LayerType_video);
    const PhysicalCrosspoint* crosspoint = manager.getPhysicalCrosspoint(LayerType_video);
    ASSERT_NE(nullptr, crosspoint);
    EXPECT_EQ(nullptr, crosspoint->getPort(PortDirection::Input, 1, 0));
    EXPECT_EQ(0, crosspoint->getMatrix(PortDirection::Output)->size());
}

TEST_F(Manager, LookupPortAndTypeFromNameSeeOnlyExistingLayers)
{
    // typeFromName and lookupPort are static and, as this test shows, find only layers that exist
    // in the instance: before createLayer, "VIDEO" gives LayerType_none and input 1 gives nullptr.
    PhysicalCrosspointManager& manager = PhysicalCrosspointManager::instance();
    EXPECT_EQ(LayerType_none, Layer::typeFromName("VIDEO"));
    EXPECT_EQ(nullptr, PhysicalCrosspoint::lookupPort(LayerType_video, PortDirection::Input, 1, 0));
    manager.setPortCounts(8, 8);
    manager.createLayer(LayerType_video);
    EXPECT_EQ(LayerType_video, Layer::typeFromName("VIDEO"));
    // The name match is case-sensitive, and FWDAUDIO is unknown because that layer was never
    // created.
    EXPECT_EQ(LayerType_none, Layer::typeFromName("video"));
    EXPECT_EQ(LayerType_none, Layer::typeFromName("FWDAUDIO"));
    EXPECT_EQ(LayerType_none, Layer::typeFromName(nullptr));
    const PhysicalPort* port = PhysicalCrosspoint::lookupPort(LayerType_video, PortDirection::Input, 8, 0);
    ASSERT_NE(nullptr, port);
    EXPECT_STREQ("I8", port->getName());
    // Input 9 is past the 8 inputs, so the lookup gives nullptr.
    EXPECT_EQ(nullptr, PhysicalCrosspoint::lookupPort(LayerType_video, PortDirection::Input, 9, 0));
    EXPECT_EQ(nullptr, PhysicalCrosspoint::lookupPort(LayerType_fwdAudio, PortDirection::Input, 1, 0));
}

TEST_F(Manager, EnableFlagsAreKeptPerType)
{
    // The enable flags are static and start false; TearDown does not reset them, so the test sets
    // Ir back to false itself.
    EXPECT_FALSE(PhysicalCrosspointManager::isLayerEnabled(LayerType_ir));
    PhysicalCrosspointManager::setLayerEnabled(LayerType_ir, true);
    EXPECT_TRUE(PhysicalCrosspointManager::isLayerEnabled(LayerType_ir));
    EXPECT_FALSE(PhysicalCrosspointManager::isLayerEnabled(LayerType_video));
    PhysicalCrosspointManager::setLayerEnabled(LayerType_ir, false);
    EXPECT_FALSE(PhysicalCrosspointManager::isLayerEnabled(LayerType_none));
}

TEST_F(Manager, SerialDirectionsAreRefusedWhileConnected)
{
    RecordingLog log;
    PhysicalCrosspointManager& manager = PhysicalCrosspointManager::instance();
    manager.setLogger(&log);
    manager.setPortCounts(16, 16);
    manager.createLayer(LayerType_serial);
    PhysicalCrosspoint* serial = manager.getPhysicalCrosspoint(LayerType_serial);
    auto* layer = static_cast<SerialLayer*>(serial->getLayer());

    // Going unidirectional raises the destinations per source to every port times the subports:
    // (32 VCPs + 16 inputs + 16 outputs) * 4 = 256.
    ASSERT_TRUE(layer->setDirections(true, false));
    EXPECT_TRUE(layer->isUnidirectional());
    EXPECT_EQ((32 + 16 + 16) * 4, layer->getMaxDstToSrc());
    EXPECT_EQ(1, layer->getMaxSrcToDst());

    using Op = PhysicalCrosspointOperation;
    PhysicalCrosspointOperationList operations;
    for (uint16_t n = 1; n <= 3; ++n) {
        operations.emplace_back(Op::Connect, serial->getPort(PortDirection::Input, n, 0),
                                serial->getPort(PortDirection::Output, n, 0));
    }
    // execute answers 0 when every operation succeeds; this leaves three connections, I1>O1, I2>O2
    // and I3>O3.
    ASSERT_EQ(0u, serial->execute(operations));
    ASSERT_EQ(3u, serial->getConnectionCount());

    // With three connections the change is refused: the layer stays unidirectional and two lines
    // are logged at level 3 under "CPU-XP".
    EXPECT_FALSE(layer->setDirections(false, false));
    EXPECT_TRUE(layer->isUnidirectional());
    EXPECT_EQ((std::vector<RecordingLog::Line>{
                  {3, "CPU-XP", 0, "Failed to switch Serial layer directions (active connections :3)"},
                  {3, "CPU-XP", 0, "Remove all to switch directions!"}}),
              log.lines());
    // This call is accepted although the three connections remain; the layer becomes bidirectional
    // and again allows one destination per source.
    EXPECT_TRUE(layer->setDirections(false, true));
    EXPECT_TRUE(layer->isBidirectional());
    EXPECT_EQ(1, layer->getMaxDstToSrc());
}

} // namespace

/*
 * Tests the management object that creates crosspoint layers, builds the router room node in the
 * tree, and registers a periodic timer that saves the physical crosspoint. When destroyed, it
 * undoes its process-wide registrations. A recording timer service captures the registration
 * without running it, so the tests call onTimer() by hand and inspect the saved file through the
 * fixture's root. initLayers() must run before createRoomNodeStructure(), which needs a database
 * and reports a missing video layer only as a log entry.
 */
#include "rooms/CrosspointManagement.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "RoomsFixture.hpp"
#include "crosspoint/HighSpeedLayer.hpp"
#include "crosspoint/LogicalCrosspoint.hpp"
#include "rooms/XPNode.hpp"

namespace {

// Keeps the registrations instead of running a thread.
class RecordingTimers : public TimerService {
public:
    // Counts registrations and keeps only the latest callback and period; returning 0 reports
    // success.
    int addTimer(CallbackInterface* callback, uint32_t periodMs) override
    {
        ++added;
        registered = callback;
        period = periodMs;
        return 0;
    }
    // Clears the record only for the callback that was registered; removing any other callback
    // leaves it in place.
    void removeTimer(CallbackInterface* callback) override
    {
        if (registered == callback) {
            registered = nullptr;
        }
    }
    int added = 0;
    uint32_t period = 0;
    CallbackInterface* registered = nullptr;
};

class CrosspointManagementTest : public RoomsFixture {
protected:
    void SetUp() override
    {
        RoomsFixture::SetUp();
        // Any earlier management is destroyed before the new one is built, because destruction
        // clears the process-wide installation and database pointer, as the timer test shows.
        management.reset();
        management = std::make_unique<CrosspointManagement>(store.database.get(), &timers);
        // An 8x8 frame with only the video layer enabled; initLayers() removes other layer types,
        // as OnlyEnabledLayersExist shows.
        management->init(8, 8, nullptr, std::make_unique<NoHdcpManager>(), &log);
        management->enableLayer(LayerType_video);
    }

    std::string read(const std::string& daemonPath) const
    {
        std::ifstream in(root.hostPath(daemonPath), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    RecordingTimers timers;
};

TEST_F(CrosspointManagementTest, EveryRoomNameFindsTheRouterRoom)
{
    // Before initLayers(), no room structure can be built and no name resolves.
    EXPECT_FALSE(management->createRoomNodeStructure(&tree));
    EXPECT_EQ(nullptr, management->getRoomNode("MEDIA"));
    EXPECT_EQ(nullptr, findRoomNode("MEDIA"));

    management->initLayers(false);
    ASSERT_TRUE(management->createRoomNodeStructure(&tree));
    NodePath path("/MEDIA");
    Qx3Node* media = tree.findNode(path);
    ASSERT_NE(nullptr, media);
    // Any name, even an empty or unknown one, resolves to the single /MEDIA room.
    for (const char* name : {"MEDIA", "ROUTER", "Lobby", ""}) {
        EXPECT_EQ(media, management->getRoomNode(name)) << name;
        EXPECT_EQ(media, findRoomNode(name)) << name;
        EXPECT_TRUE(management->roomExists(name));
    }
    EXPECT_EQ(media, management->getRoomRootNode());
    const NameList roomPath = CrosspointManagement::getRoomNodePath();
    ASSERT_EQ(1u, roomPath.count());
    EXPECT_STREQ("MEDIA", roomPath.at(0));
    EXPECT_EQ(store.database.get(), CrosspointManagement::getDatabase());
}

TEST_F(CrosspointManagementTest, TheTimerIsRegisteredOnceAndRemovedWithTheManagement)
{
    management->initLayers(false);
    management->initLayers(false);
    // The second initLayers() did not register the timer again.
    EXPECT_EQ(1, timers.added);
    EXPECT_EQ(1000u, timers.period);
    EXPECT_EQ(management.get(), timers.registered);
    ASSERT_TRUE(management->createRoomNodeStructure(&tree));

    management.reset();
    EXPECT_EQ(nullptr, timers.registered);
    EXPECT_EQ(nullptr, CrosspointManagementInterface::installed());
    EXPECT_EQ(nullptr, CrosspointManagement::getDatabase());
    NodePath path("/MEDIA");
    EXPECT_EQ(nullptr, tree.findNode(path));
    // The video layer outlives the management in the process-wide manager.
    auto* video =
        dynamic_cast<HighSpeedLayer*>(PhysicalCrosspointManager::instance().getLayer(LayerType_video));
    ASSERT_NE(nullptr, video);
}

TEST_F(CrosspointManagementTest, OnlyEnabledLayersExist)
{
    PhysicalCrosspointManager::instance().createLayer(LayerType_ir);
    management->initLayers(false);
    PhysicalCrosspointManager& manager = PhysicalCrosspointManager::instance();
    EXPECT_NE(nullptr, manager.getLayer(LayerType_video));
    for (LayerType type :
         {LayerType_fwdAudio, LayerType_retAudio, LayerType_serial, LayerType_ir, LayerType_usbKvm}) {
        EXPECT_EQ(nullptr, manager.getLayer(type)) << type;
    }
}

TEST_F(CrosspointManagementTest, ASwitchIsSavedAtTheNextTickOnly)
{
    management->initLayers(false);
    ASSERT_TRUE(management->createRoomNodeStructure(&tree));
    auto* room = dynamic_cast<RoomNameNode*>(management->getRoomNode("MEDIA"));
    ASSERT_NE(nullptr, room);
    PhysicalCrosspoint* video = PhysicalCrosspointManager::instance().getPhysicalCrosspoint(LayerType_video);
    // The first tick writes a file starting with XP_1.0. Overwriting the file with a marker then
    // shows whether a later tick saves again.
    management->onTimer();
    const std::string file = "/root/ramfs/xp.0.dat";
    ASSERT_EQ(0, read(file).rfind("XP_1.0", 0));
    root.writeFile(file, "untouched");

    management->onTimer();
    // Nothing has been switched since the last save, so the tick leaves the marker.
    EXPECT_EQ("untouched", read(file));
    ASSERT_EQ(0u, room->getLogicalCrosspoint(0)->xpSwitch(String("I3:O1")));
    EXPECT_TRUE(video->isDirty());
    // The switch marked the crosspoint dirty; this tick saves it and clears the flag, and the tick
    // after it, with no change, writes nothing.
    management->onTimer();
    EXPECT_FALSE(video->isDirty());
    EXPECT_EQ(0u, read(file).rfind("XP_1.0", 0));
    root.writeFile(file, "untouched");
    management->onTimer();
    EXPECT_EQ("untouched", read(file));
}

TEST_F(CrosspointManagementTest, TheRoomsDelayDrivesTheVideoLayer)
{
    management->initLayers(false);
    ASSERT_TRUE(management->createRoomNodeStructure(&tree));
    auto* room = dynamic_cast<RoomNameNode*>(management->getRoomNode("MEDIA"));
    auto* video =
        dynamic_cast<HighSpeedLayer*>(PhysicalCrosspointManager::instance().getLayer(LayerType_video));
    ASSERT_NE(nullptr, video);
    XpSwitchWaitTimeGetter* getter = room->getXpNode();
    EXPECT_EQ(210, getter->getSwitchWaitTimeMs());
}

TEST_F(CrosspointManagementTest, WithoutADatabaseNoRoomIsBuilt)
{
    management.reset();
    management = std::make_unique<CrosspointManagement>(nullptr, &timers);
    management->initLayers(false);
    EXPECT_FALSE(management->createRoomNodeStructure(&tree));
    // Without a database the structure fails, and exactly one entry at level 4 is logged.
    EXPECT_EQ(1, logged(4, "Failed to init database models (MEDIA)!"));
    EXPECT_EQ(nullptr, management->getRoomNode("MEDIA"));
}

TEST_F(CrosspointManagementTest, AMissingVideoLayerIsAWarning)
{
    management->initLayers(false);
    PhysicalCrosspointManager::instance().destroyLayer(LayerType_video);
    // A missing video layer still lets the structure be built; only a level-2 entry is logged.
    EXPECT_TRUE(management->createRoomNodeStructure(&tree));
    EXPECT_EQ(1, logged(2, "LAYER(LayerType_video) was null"));
}

} // namespace

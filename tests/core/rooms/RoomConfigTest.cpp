/*
 * Tests how RoomConfig picks its enabled layers at load time. The inputs are the layers the
 * crosspoint manager reports as available and the layer rows already stored under the room's XP
 * path. The tests also cover the failure paths for reading and writing those rows, the fixed names
 * and paths of the router room, assign-list sizes, and how a preset's stored property names become
 * a layer mask. Each room comes from makeRoom, so its database is prepared before loadLayers reads
 * it.
 */
#include "rooms/RoomConfig.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RoomsFixture.hpp"

namespace {

class RoomConfigTest : public RoomsFixture {
protected:
    // The router room "MEDIA" with its database prepared.
    std::unique_ptr<RoomConfig> makeRoom()
    {
        auto room = std::make_unique<RoomConfig>();
        room->initRouterRoom("MEDIA");
        // loadLayers reads the layer rows from this database, so preparing it must succeed first;
        // AnUnpreparedDatabaseReadsNoLayers skips this step on purpose.
        EXPECT_TRUE(room->getRoomPaths()->initDatabase());
        return room;
    }

    // Stores one row named name under /MEDIA/XP/, which is where loadLayers looks for the stored
    // layer set. The ASSERTs return only from this helper, not from the calling test.
    void storeLayerRow(const char* name)
    {
        NodeDatabaseModel rows;
        ASSERT_EQ(0, rows.init(*store.database));
        ASSERT_EQ(0, rows.addNode("/MEDIA/XP/", name));
    }

    std::vector<uint8_t> enabledLayers(const RoomConfig& room)
    {
        std::vector<uint8_t> layers;
        // The loop runs up to and including layerCount, one index past the last layer, so a layer
        // reported there would also show up as a mismatch.
        for (uint8_t layer = 0; layer <= RoomConfig::layerCount; ++layer) {
            if (room.isLayerEnabled(layer)) {
                layers.push_back(layer);
            }
        }
        return layers;
    }
};

struct LayerSetCase {
    const char* label;
    // Layer types the crosspoint manager reports as present; every other type is switched off
    // before the case runs.
    std::vector<LayerType> available;
    std::vector<const char*> stored;
    // Expected enabled layer indices; the two-layer first start shows that the serial layer sits
    // at index 3.
    std::vector<uint8_t> enabled;
    // Names of the layer rows after loading, in the order layerRows gives them. Unknown or
    // unavailable names stay in place, and a lowercase "video" is kept but not matched.
    std::vector<std::string> rowsAfter;
};

TEST_F(RoomConfigTest, LoadsTheStoredLayerSetOrTakesEveryAvailableLayerOnAFirstStart)
{
    const std::vector<LayerSetCase> cases = {
        {"first start", {LayerType_video}, {}, {0}, {"VIDEO"}},
        {"first start, two layers", {LayerType_video, LayerType_serial}, {}, {0, 3}, {"SERIAL", "VIDEO"}},
        {"stored video", {LayerType_video}, {"VIDEO"}, {0}, {"VIDEO"}},
        {"unknown name ignored",
         {LayerType_video},
         {"VIDEO", "AUDIO", "video"},
         {0},
         {"AUDIO", "VIDEO", "video"}},
        {"unavailable layer stays off and its row stays",
         {LayerType_video},
         {"SERIAL", "VIDEO"},
         {0},
         {"SERIAL", "VIDEO"}},
        {"only unavailable layers: none, nothing written", {LayerType_video}, {"IR"}, {}, {"IR"}},
        {"lost VIDEO row beside the delay's row: a stored set without a layer, nothing written",
         {LayerType_video},
         {"DEBUGSETTINGS"},
         {},
         {"DEBUGSETTINGS"}},
        {"rows of no layer only: not a first start, no layer",
         {LayerType_video, LayerType_serial},
         {"HOLOGRAM", "DEBUGSETTINGS"},
         {},
         {"DEBUGSETTINGS", "HOLOGRAM"}},
    };
    for (const LayerSetCase& test : cases) {
        SCOPED_TRACE(test.label);
        // Cases share one store, so the rows left by the previous case are removed first.
        store.rows("DELETE FROM nodes");
        // Availability is global to the manager, so every type is reset before the case switches
        // on its own types.
        for (uint32_t type = 0; type < kLayerTypeCount; ++type) {
            PhysicalCrosspointManager::setLayerEnabled(static_cast<LayerType>(type), false);
        }
        for (LayerType type : test.available) {
            PhysicalCrosspointManager::setLayerEnabled(type, true);
        }
        for (const char* name : test.stored) {
            storeLayerRow(name);
        }
        auto room = makeRoom();
        room->loadLayers();
        EXPECT_EQ(test.enabled, enabledLayers(*room));
        EXPECT_EQ(test.rowsAfter, layerRows());
    }
}

TEST_F(RoomConfigTest, AFailedRowWriteLeavesTheLayerOffAndLogs)
{
    PhysicalCrosspointManager::setLayerEnabled(LayerType_video, true);
    auto room = makeRoom();
    store.rows("PRAGMA query_only = 1");
    room->loadLayers();
    store.rows("PRAGMA query_only = 0");
    EXPECT_FALSE(room->isLayerEnabled(0));
    // A failed write leaves the layer disabled instead of enabling a layer with no row behind it.
    EXPECT_EQ(1, logged(3, "Failed to save layer to database"));
    EXPECT_TRUE(layerRows().empty());
}

TEST_F(RoomConfigTest, AnUnpreparedDatabaseReadsNoLayers)
{
    PhysicalCrosspointManager::setLayerEnabled(LayerType_video, true);
    RoomConfig room;
    room.initRouterRoom("MEDIA");
    room.loadLayers();
    EXPECT_FALSE(room.isLayerEnabled(0));
    EXPECT_EQ(1, logged(3, "Failed to read layers from database!"));
}

TEST_F(RoomConfigTest, RouterRoomNamesAndPaths)
{
    RoomConfig room;
    // Before initRouterRoom there are no paths, and layer editing is allowed.
    EXPECT_EQ(nullptr, room.getRoomPaths());
    EXPECT_TRUE(room.isLayerEditingAllowed());
    // A null name gives the default "ROUTER"; each path below is "/ROUTER/" followed by its
    // subfolder.
    room.initRouterRoom(nullptr);
    EXPECT_STREQ("ROUTER", room.getName().c_str());
    EXPECT_TRUE(room.isRouterRoom());
    EXPECT_FALSE(room.isLayerEditingAllowed());
    EXPECT_EQ(RoomConfig::Free, room.getRoomType());
    const RoomPaths& paths = *room.getRoomPaths();
    EXPECT_STREQ("/ROUTER/", paths.basePath.c_str());
    EXPECT_STREQ("/ROUTER/XP/", paths.xpPath.c_str());
    EXPECT_STREQ("/ROUTER/SETTINGS/", paths.settingsPath.c_str());
    EXPECT_STREQ("/ROUTER/PRESET/", paths.presetPath.c_str());
    EXPECT_STREQ("/ROUTER/SALVO/", paths.salvoPath.c_str());
    EXPECT_STREQ("/ROUTER/NAMES/", paths.namesPath.c_str());
    EXPECT_FALSE(RoomConfig::isRoomManagementEnabled());
    // Indices past the last layer, up to 255, report disabled.
    EXPECT_FALSE(room.isLayerEnabled(6));
    EXPECT_FALSE(room.isLayerEnabled(255));
    for (uint8_t layer = 0; layer < 8; ++layer) {
        for (uint8_t direction = 0; direction < 4; ++direction) {
            EXPECT_EQ(0, room.getAssignListSize(layer, direction));
        }
    }
    // Only the (layer 0, direction 1) slot changes; direction 0 of the same layer stays at 0.
    room.setAssignListSize(0, 1, 8);
    EXPECT_EQ(8, room.getAssignListSize(0, 1));
    EXPECT_EQ(0, room.getAssignListSize(0, 0));
}

TEST_F(RoomConfigTest, PresetLayerMaskFollowsTheStoredPropertyNames)
{
    auto room = makeRoom();
    PropertyDatabaseModel& props = *store.model;
    const int32_t morning = props.getNodeId("/MEDIA/PRESET/Morning");
    // The preset node must exist with a positive id before properties can be set on it.
    ASSERT_GT(morning, 0);
    ASSERT_EQ(0, props.setValue(morning, "VideoSources", "I1;"));
    ASSERT_EQ(0, props.setValue(morning, "VideoDestinations", "O1;"));
    // Video source and destination properties set bit 0 of the mask, giving 1.
    EXPECT_EQ(1u, room->getRoomPaths()->getPresetLayerMask("/MEDIA/PRESET/Morning"));

    ASSERT_EQ(0, props.setValue(morning, "FwdAudioSources", "I1;"));
    ASSERT_EQ(0, props.setValue(morning, "Label", "x"));
    ASSERT_EQ(0, props.setValue(morning, "Vid", "x"));
    // FwdAudioSources adds bit 1, giving 3, while "Label" and "Vid" add nothing. A preset path
    // with no node gives 0.
    EXPECT_EQ(3u, room->getRoomPaths()->getPresetLayerMask("/MEDIA/PRESET/Morning"));
    EXPECT_EQ(0u, room->getRoomPaths()->getPresetLayerMask("/MEDIA/PRESET/None"));

    NameList names;
    ASSERT_TRUE(room->getRoomPaths()->listPresetNames(false, names));
    ASSERT_EQ(1u, names.count());
    EXPECT_STREQ("Morning", names.at(0));
    // After the preset node is removed, its mask drops back to 0.
    EXPECT_TRUE(room->getRoomPaths()->removePresetNode(false, "Morning"));
    EXPECT_EQ(0u, room->getRoomPaths()->getPresetLayerMask("/MEDIA/PRESET/Morning"));
}

} // namespace

#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "RecordingLog.hpp"
#include "SettingsStore.hpp"
#include "TempRoot.hpp"
#include "crosspoint/PhysicalCrosspoint.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"
#include "rooms/CrosspointManagement.hpp"
#include "rooms/IoNamesDatabaseModel.hpp"
#include "rooms/RoomNameNode.hpp"
#include "rooms/XPNode.hpp"

// A settings store below a temporary root, the crosspoint manager's log recorded and an 8x8
// frame; the layers named in `layers` are switched on in the manager. Everything process-wide
// is put back afterwards.
class RoomsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        PhysicalCrosspointManager& manager = PhysicalCrosspointManager::instance();
        manager.setLogger(&log);
        manager.setPortCounts(8, 8);
        management = std::make_unique<CrosspointManagement>(store.database.get());
        ASSERT_EQ(0, portNames.init(*store.database));
        IoNamesDatabaseModel::setGlobal(&portNames);
    }

    void TearDown() override
    {
        management.reset();
        IoNamesDatabaseModel::setGlobal(nullptr);
        PhysicalCrosspointManager& manager = PhysicalCrosspointManager::instance();
        for (uint32_t type = 0; type < kLayerTypeCount; ++type) {
            manager.destroyLayer(static_cast<LayerType>(type));
            PhysicalCrosspointManager::setLayerEnabled(static_cast<LayerType>(type), false);
        }
        manager.setPortCounts(0, 0);
        manager.setLogger(nullptr);
        PhysicalCrosspoint::notifyImmediately = true;
    }

    // Switches the layers on and creates them.
    static void createLayers(std::initializer_list<LayerType> layers)
    {
        for (LayerType type : layers) {
            PhysicalCrosspointManager::setLayerEnabled(type, true);
            PhysicalCrosspointManager::instance().createLayer(type);
        }
    }

    // A start of the room step: a new management over the same database (the previous one
    // and its room go first) builds /MEDIA under tree. Null when the build failed.
    RoomNameNode* start()
    {
        management.reset();
        management = std::make_unique<CrosspointManagement>(store.database.get());
        management->initLayers(false);
        if (!management->createRoomNodeStructure(&tree)) {
            return nullptr;
        }
        return dynamic_cast<RoomNameNode*>(management->getRoomNode("MEDIA"));
    }

    // Switches of the room's video layer without the boards' preparation delay.
    static void noSwitchDelay(RoomNameNode& room)
    {
        std::string zero = "0";
        ASSERT_EQ(0u,
                  room.getXpNode()->getDebugSettings()->setProperty("XpSwitchDelayMs", zero.data(), 1, 0));
    }

    // The stored layer rows of the room "MEDIA", in name order.
    std::vector<std::string> layerRows()
    {
        return store.rows("SELECT name FROM nodes WHERE parent = '/MEDIA/XP/' ORDER BY name");
    }

    // Logged lines holding part, at that level.
    int logged(int level, const std::string& part) const
    {
        int count = 0;
        for (const RecordingLog::Line& line : log.lines()) {
            count +=
                line.level == level && line.source == "CPU-XP" && line.text.find(part) != std::string::npos;
        }
        return count;
    }

    TempRoot root;
    SettingsStore store{root};
    IoNamesDatabaseModel portNames;
    RecordingLog log;
    Qx3Node tree{""};
    std::unique_ptr<CrosspointManagement> management;
};

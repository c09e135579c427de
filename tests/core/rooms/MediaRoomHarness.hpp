#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "RecordingLog.hpp"
#include "SettingsStore.hpp"
#include "TempRoot.hpp"
#include "crosspoint/LogicalCrosspoint.hpp"
#include "crosspoint/PhysicalCrosspoint.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"
#include "rooms/CrosspointManagement.hpp"
#include "rooms/RoomNameNode.hpp"

// Header-only, for the protocol executors' tests: the room "MEDIA" of an 8x8 frame with video
// and forward-audio layers, built by the crosspoint management over a settings store below a
// temporary root, as the boot builds it, and installed as the device's only room. Everything
// process-wide it touches is put back afterwards.
class MediaRoomHarness : public ::testing::Test {
protected:
    void SetUp() override
    {
        management_ = std::make_unique<CrosspointManagement>(store_.database.get());
        management_->init(8, 8, nullptr, std::make_unique<NoHdcpManager>(), &log);
        management_->enableLayer(LayerType_video);
        management_->enableLayer(LayerType_fwdAudio);
        management_->initLayers(false);
        ASSERT_TRUE(management_->createRoomNodeStructure(&tree_));
        roomNode_ = dynamic_cast<RoomNameNode*>(management_->getRoomNode("MEDIA"));
        ASSERT_NE(nullptr, roomNode_);
        room = roomNode_->getLogicalCrosspoint(LayerType_video);
        audio_ = roomNode_->getLogicalCrosspoint(LayerType_fwdAudio);
        ASSERT_NE(nullptr, room);
        ASSERT_NE(nullptr, audio_);
    }

    void TearDown() override
    {
        management_.reset();
        PhysicalCrosspointManager& manager = PhysicalCrosspointManager::instance();
        for (uint32_t type = 0; type < kLayerTypeCount; ++type) {
            manager.destroyLayer(static_cast<LayerType>(type));
            PhysicalCrosspointManager::setLayerEnabled(static_cast<LayerType>(type), false);
        }
        manager.setPortCounts(0, 0);
        manager.setLogger(nullptr);
        manager.setHdcpManager(nullptr);
        PhysicalCrosspoint::notifyImmediately = true;
    }

    static PhysicalCrosspoint* physical(LayerType type = LayerType_video)
    {
        return PhysicalCrosspointManager::instance().getPhysicalCrosspoint(type);
    }
    static PhysicalPort* in(uint16_t number) { return physical()->getPort(PortDirection::Input, number, 0); }
    static PhysicalPort* out(uint16_t number)
    {
        return physical()->getPort(PortDirection::Output, number, 0);
    }

    TempRoot root_;
    SettingsStore store_{root_};
    RecordingLog log;
    Qx3Node tree_{""};
    std::unique_ptr<CrosspointManagement> management_;
    RoomNameNode* roomNode_ = nullptr;
    LogicalCrosspoint* room = nullptr;
    LogicalCrosspoint* audio_ = nullptr;
};

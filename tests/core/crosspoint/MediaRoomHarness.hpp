#pragma once

#include <memory>

#include "RoomHarness.hpp"
#include "rooms/CrosspointManagementInterface.hpp"
#include "rooms/RoomNameNode.hpp"

// Header-only, for the protocol executors' tests (they link the rooms and dispatch
// libraries): the room "MEDIA" as a room node over the harness's video room (crosspoint 0) and
// a forward-audio room (crosspoint 1), installed as the device's only room.
class MediaRoomHarness : public RoomHarness {
protected:
    class SingleRoom : public CrosspointManagementInterface {
    public:
        explicit SingleRoom(Qx3Node* room) : room_(room) {}
        Qx3Node* getRoomNode(const char*) override { return room_; }
        Qx3Node* getRoomRootNode() override { return room_; }

    private:
        Qx3Node* room_;
    };

    void SetUp() override
    {
        RoomHarness::SetUp();
        roomNode_ = std::make_shared<RoomNameNode>("MEDIA");
        roomNode_->setLogicalCrosspoint(0, room.get());
        audio_ = makeRoom(LayerType_fwdAudio, kInputs, kOutputs);
        roomNode_->setLogicalCrosspoint(1, audio_.get());
        management_ = std::make_unique<SingleRoom>(roomNode_.get());
        CrosspointManagementInterface::install(management_.get());
    }

    void TearDown() override
    {
        CrosspointManagementInterface::install(nullptr);
        roomNode_.reset();
        audio_.reset();
        RoomHarness::TearDown();
    }

    std::unique_ptr<LogicalCrosspoint> audio_;
    std::shared_ptr<RoomNameNode> roomNode_;
    std::unique_ptr<SingleRoom> management_;
};

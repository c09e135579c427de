#pragma once

#include <memory>

#include "Log/Log.hpp"
#include "crosspoint/LogicalCrosspoint.hpp"
#include "nodes/Database.hpp"
#include "nodes/PropertyDatabaseModel.hpp"
#include "nodes/Qx3Node.hpp"
#include "rooms/CrosspointManagement.hpp"
#include "rooms/PresetNameNode.hpp"
#include "rooms/PresetNode.hpp"
#include "rooms/RoomNameNode.hpp"

// The router room "MEDIA" of an 8x8 frame as the crosspoint management builds it, over a
// settings database in memory, installed as the device's only room: a video layer
// (crosspoint 0) and a forward-audio layer (crosspoint 1), every input and output assigned, and
// one preset "Morning" that loads nothing. Everything process-wide it sets is put back when it
// goes, so each fuzz input can start from a fresh room. The switch delay is not waited.
class SmallRoom {
public:
    SmallRoom();
    ~SmallRoom();
    SmallRoom(const SmallRoom&) = delete;
    SmallRoom& operator=(const SmallRoom&) = delete;

    LogicalCrosspoint& video() { return *node_->getLogicalCrosspoint(LayerType_video); }
    LogicalCrosspoint& audio() { return *node_->getLogicalCrosspoint(LayerType_fwdAudio); }
    RoomNameNode& node() { return *node_; }

    static constexpr const char* inputs = "I1;I2;I3;I4;I5;I6;I7;I8;";
    static constexpr const char* outputs = "O1;O2;O3;O4;O5;O6;O7;O8;";

private:
    class Discard : public Log {
    public:
        void log(int, const char*, uint32_t, const char*, ...) override {}
    };

    Discard log_;
    Database database_;
    PropertyDatabaseModel model_;
    Qx3Node tree_{""};
    std::unique_ptr<CrosspointManagement> management_;
    RoomNameNode* node_ = nullptr;
};

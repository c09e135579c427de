#pragma once

#include <memory>

#include "Log/Log.hpp"
#include "crosspoint/LogicalCrosspoint.hpp"
#include "crosspoint/XpPropertyUpdateInterface.hpp"
#include "rooms/CrosspointManagementInterface.hpp"
#include "rooms/PresetNameNode.hpp"
#include "rooms/RoomNameNode.hpp"

// The router room "MEDIA" of an 8x8 frame, installed as the device's only room: a video layer
// (crosspoint 0) and a forward-audio layer (crosspoint 1), every input and output assigned, and
// one preset "Morning" that loads nothing. Everything process-wide it sets is put back when it
// goes, so each fuzz input can start from a fresh room. The switch delay is not waited.
class SmallRoom {
public:
    SmallRoom();
    ~SmallRoom();
    SmallRoom(const SmallRoom&) = delete;
    SmallRoom& operator=(const SmallRoom&) = delete;

    LogicalCrosspoint& video() { return *video_; }
    LogicalCrosspoint& audio() { return *audio_; }
    RoomNameNode& node() { return *node_; }

    static constexpr const char* inputs = "I1;I2;I3;I4;I5;I6;I7;I8;";
    static constexpr const char* outputs = "O1;O2;O3;O4;O5;O6;O7;O8;";

private:
    class Discard : public Log {
    public:
        void log(int, const char*, uint32_t, const char*, ...) override {}
    };
    class QuietXpNode : public XpPropertyUpdateInterface {
    public:
        void updateDestinationPortStatus(LayerType) override {}
        void updateSourcePortStatus(LayerType) override {}
        void updateDestinationConnectionStatus(LayerType) override {}
        void updateSourcePortGuiStatus(LayerType) override {}
        void updateDestinationPortGuiStatus(LayerType) override {}
        void endUpdate() override {}
    };
    class SingleRoom : public CrosspointManagementInterface {
    public:
        explicit SingleRoom(Qx3Node* room) : room_(room) {}
        Qx3Node* getRoomNode(const char*) override { return room_; }
        Qx3Node* getRoomRootNode() override { return room_; }

    private:
        Qx3Node* room_;
    };

    std::unique_ptr<LogicalCrosspoint> makeLayer(LayerType type);

    Discard log_;
    QuietXpNode xp_;
    std::unique_ptr<LogicalCrosspoint> video_;
    std::unique_ptr<LogicalCrosspoint> audio_;
    std::shared_ptr<RoomNameNode> node_;
    std::unique_ptr<SingleRoom> management_;
};

#pragma once

#include <cstdint>
#include <memory>

#include "TimerService/TimerService.hpp"
#include "crosspoint/HDCPManagerInterface.hpp"
#include "crosspoint/LayerType.hpp"
#include "nodes/StringList.hpp"
#include "rooms/CrosspointManagementInterface.hpp"

class CpuRedundancyHandlerInterface;
class CrosspointHardwareInterface;
class Database;
class Log;
class PortMuteInterface;
class RoomNameNode;

// The HDCP manager of this device: nothing to do after port-status changes.
class NoHdcpManager : public HDCPManagerInterface {
public:
    void onPortStatusChanged() override {}
};

// Sets the crosspoint engine up at boot (port counts, collaborators, which layers exist and
// their hardware), builds the router room "MEDIA" and ties its switch delay to the video layer;
// afterwards, once a second, saves the changed layers' state files and polls the chips. While
// it lives it is the room lookup of the protocols, and every room name finds the one room.
class CrosspointManagement : public TimerService::CallbackInterface, public CrosspointManagementInterface {
public:
    // The database is not owned and becomes the room code's settings database; the timer
    // service is the process-wide one unless a test hands its own (null: no periodic work).
    explicit CrosspointManagement(Database* database, TimerService* timers = TimerService::getInstance());
    // Unregisters its timer, takes the room out of the tree and uninstalls itself.
    ~CrosspointManagement() override;
    CrosspointManagement(const CrosspointManagement&) = delete;
    CrosspointManagement& operator=(const CrosspointManagement&) = delete;

    // Null while no management exists.
    static Database* getDatabase();
    // The room node of the management alive, null before the room is built.
    static RoomNameNode* getRoomRootNodeInstance();
    // The room's path, the one name "MEDIA"; empty before the room is built.
    static NameList getRoomNodePath();

    void init(uint16_t inputs, uint16_t outputs, CpuRedundancyHandlerInterface* handler,
              std::unique_ptr<HDCPManagerInterface> hdcpManager, Log* logger);
    // Not owned.
    void setVideoHardware(CrosspointHardwareInterface* hardware) { videoHardware_ = hardware; }
    void enableLayer(LayerType type);
    void setPortMuteInterface(LayerType type, PortMuteInterface* portMute);
    // Creates the enabled layers that do not exist and destroys the others; registers the
    // periodic timer once.
    void initLayers(bool restore);
    // False before initLayers or when the room cannot be built.
    bool createRoomNodeStructure(Qx3Node* parent);
    bool initRoomNodeStructureRoomManagementDisabled(Qx3Node* parent);
    std::shared_ptr<RoomNameNode> createRoomNode(const char* name);

    // Any name, the empty one included, finds the router room.
    Qx3Node* getRoomNode(const char* roomName) override;
    Qx3Node* getRoomRootNode() override;

    void onTimer() override;

private:
    TimerService* timers_;
    CrosspointHardwareInterface* videoHardware_ = nullptr;
    bool timerRegistered_ = false;
    bool layersInitialised_ = false;
    std::shared_ptr<RoomNameNode> room_;
    Qx3Node* roomParent_ = nullptr;
};

/*
 * Keeps process-wide pointers to the live management and its settings database in atomics, so the
 * static getters work from any thread without an object at hand. The constructor publishes both
 * and installs the object as the room lookup. The destructor first removes the timer, then undoes
 * each of these only where it still points at this object. Boot calls init, enableLayer for each
 * wanted layer and initLayers, then createRoomNodeStructure, which refuses to run before
 * initLayers. After that, onTimer saves each enabled layer's state and refreshes port status on
 * the high-speed layers.
 */
#include "rooms/CrosspointManagement.hpp"

#include <atomic>

#include "Lock/ScopedLock.hpp"
#include "crosspoint/CrosspointLog.hpp"
#include "crosspoint/HighSpeedLayer.hpp"
#include "crosspoint/PhysicalCrosspoint.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"
#include "rooms/RelaxedSyncScope.hpp"
#include "rooms/RoomNameNode.hpp"
#include "rooms/XPNode.hpp"

namespace {

// Cleared only together with liveManagement, so destroying an older management leaves a newer
// management's database in place.
std::atomic<Database*> settingsDatabase{nullptr};
std::atomic<CrosspointManagement*> liveManagement{nullptr};

} // namespace

CrosspointManagement::CrosspointManagement(Database* database, TimerService* timers) : timers_(timers)
{
    settingsDatabase.store(database);
    // Each new instance replaces the one published before it; the last one constructed wins.
    liveManagement.store(this);
    CrosspointManagementInterface::install(this);
}

CrosspointManagement::~CrosspointManagement()
{
    // Left registered, the timer thread would call a deleted object.
    if (timerRegistered_ && timers_ != nullptr) {
        timers_->removeTimer(this);
    }
    if (CrosspointManagementInterface::installed() == this) {
        CrosspointManagementInterface::install(nullptr);
    }
    CrosspointManagement* self = this;
    // Succeeds only while this is still the live instance. If a later management took over, both
    // of its pointers stay as they are.
    if (liveManagement.compare_exchange_strong(self, nullptr)) {
        settingsDatabase.store(nullptr);
    }
    // The room exists only after createRoomNodeStructure succeeded.
    if (room_) {
        auto* video =
            dynamic_cast<HighSpeedLayer*>(PhysicalCrosspointManager::instance().getLayer(LayerType_video));
        if (video != nullptr) {
            // createRoomNode gave the video layer a getter on the room's XP node. It is cleared
            // here, before the room leaves the tree, so the layer is not left holding a node that
            // is going away.
            video->setSwitchWaitTimeGetter(nullptr);
        }
        if (roomParent_ != nullptr) {
            roomParent_->removeChild(room_);
        }
    }
}

Database* CrosspointManagement::getDatabase()
{
    return settingsDatabase.load();
}

RoomNameNode* CrosspointManagement::getRoomRootNodeInstance()
{
    CrosspointManagement* management = liveManagement.load();
    return management != nullptr ? management->room_.get() : nullptr;
}

NameList CrosspointManagement::getRoomNodePath()
{
    NameList path;
    if (RoomNameNode* room = getRoomRootNodeInstance()) {
        path.append(room->getName());
    }
    return path;
}

void CrosspointManagement::init(uint16_t inputs, uint16_t outputs, CpuRedundancyHandlerInterface* handler,
                                std::unique_ptr<HDCPManagerInterface> hdcpManager, Log* logger)
{
    // Under the crosspoint lock, any thread that takes the same lock sees all four settings
    // applied together.
    ScopedLock guard(PhysicalCrosspointManager::crosspointLock);
    PhysicalCrosspointManager& manager = PhysicalCrosspointManager::instance();
    manager.setLogger(logger);
    manager.setPortCounts(inputs, outputs);
    manager.setCpuRedundancyHandler(handler);
    manager.setHdcpManager(std::move(hdcpManager));
}

void CrosspointManagement::enableLayer(LayerType type)
{
    PhysicalCrosspointManager::setLayerEnabled(type, true);
}

void CrosspointManagement::setPortMuteInterface(LayerType type, PortMuteInterface* portMute)
{
    if (PhysicalCrosspoint* crosspoint = PhysicalCrosspointManager::instance().getPhysicalCrosspoint(type)) {
        crosspoint->setPortMuteInterface(portMute);
    }
}

void CrosspointManagement::initLayers(bool restore)
{
    PhysicalCrosspointManager& manager = PhysicalCrosspointManager::instance();
    // Disabled layers are destroyed even if they exist, and enabled ones are created only if
    // missing. A repeat call therefore gives hardware and restored state only to newly created
    // layers.
    for (uint32_t index = 0; index < kLayerTypeCount; ++index) {
        const auto type = static_cast<LayerType>(index);
        if (!PhysicalCrosspointManager::isLayerEnabled(type)) {
            manager.destroyLayer(type);
            continue;
        }
        if (manager.getLayer(type) != nullptr) {
            continue;
        }
        manager.createLayer(type);
        if (type == LayerType_video) {
            if (auto* video = dynamic_cast<HighSpeedLayer*>(manager.getLayer(type))) {
                // setVideoHardware must be called before the video layer is created; a later call
                // does not reach a layer that already exists.
                video->setHardware(videoHardware_);
            }
        }
        if (restore) {
            // Startup state is loaded only into layers created in this call.
            if (PhysicalCrosspoint* crosspoint = manager.getPhysicalCrosspoint(type)) {
                (void)crosspoint->loadStartupState(3);
            }
        }
    }
    layersInitialised_ = true;
    // The timer is registered at most once across calls. A zero return from addTimer counts as
    // success; on failure a later initLayers tries again. With a null timer service, onTimer is
    // never called.
    if (!timerRegistered_ && timers_ != nullptr && timers_->addTimer(this, 1000) == 0) {
        timerRegistered_ = true;
    }
}

bool CrosspointManagement::createRoomNodeStructure(Qx3Node* parent)
{
    // Layers must exist first, because createRoomNode ties the room's switch delay to the video
    // layer.
    if (!layersInitialised_ || parent == nullptr) {
        return false;
    }
    return initRoomNodeStructureRoomManagementDisabled(parent);
}

bool CrosspointManagement::initRoomNodeStructureRoomManagementDisabled(Qx3Node* parent)
{
    std::shared_ptr<RoomNameNode> room = createRoomNode("MEDIA");
    if (!room) {
        return false;
    }
    // The parent is kept so the destructor can detach the room from the same node.
    room_ = room;
    roomParent_ = parent;
    parent->addChild(room);
    {
        // A first start writes a row for every port name and stored node, each of which would
        // otherwise wait for its own sync.
        RelaxedSyncScope relaxed(getDatabase());
        room->loadFromDatabase();
    }
    return true;
}

std::shared_ptr<RoomNameNode> CrosspointManagement::createRoomNode(const char* name)
{
    auto config = std::make_unique<RoomConfig>();
    config->initRouterRoom(name);
    // On failure the unique_ptr frees the config and nothing is published.
    if (!config->getRoomPaths()->initDatabase()) {
        crosspointLog(4, 0, "Failed to init database models (%s)!", config->getName().c_str());
        return nullptr;
    }
    const String roomName = config->getName();
    // The unique_ptr gives up the config here, handing it to the node, and only after initDatabase
    // succeeded.
    auto room = std::make_shared<RoomNameNode>(roomName.c_str(), config.release());
    if (PhysicalCrosspointManager::isLayerEnabled(LayerType_video)) {
        auto* video =
            dynamic_cast<HighSpeedLayer*>(PhysicalCrosspointManager::instance().getLayer(LayerType_video));
        if (video != nullptr) {
            // The room's XP node becomes the source of the video layer's switch wait time.
            video->setSwitchWaitTimeGetter(room->getXpNode());
        } else {
            crosspointLog(2, 0,
                          "LAYER(LayerType_video) was null in "
                          "CrosspointManagement::initRoomNodeStructureRoomManagementDisabled");
        }
    }
    return room;
}

// The name is ignored: every name, the empty one included, gives the one room, which is null until
// it is built.
Qx3Node* CrosspointManagement::getRoomNode(const char*)
{
    return room_.get();
}

Qx3Node* CrosspointManagement::getRoomRootNode()
{
    return room_.get();
}

void CrosspointManagement::onTimer()
{
    PhysicalCrosspointManager& manager = PhysicalCrosspointManager::instance();
    for (uint32_t index = 0; index < kLayerTypeCount; ++index) {
        const auto type = static_cast<LayerType>(index);
        if (!PhysicalCrosspointManager::isLayerEnabled(type)) {
            continue;
        }
        if (PhysicalCrosspoint* crosspoint = manager.getPhysicalCrosspoint(type)) {
            crosspoint->saveState();
        }
        // Every enabled layer is saved, but only types up to LayerType_retAudio in enum order are
        // polled, and only when they are high-speed layers.
        if (type <= LayerType_retAudio) {
            if (auto* layer = dynamic_cast<HighSpeedLayer*>(manager.getLayer(type))) {
                layer->refreshPortStatus(true);
            }
        }
    }
}

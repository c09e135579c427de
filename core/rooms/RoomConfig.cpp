/*
 * Holds one room's configuration: its name and the RoomPaths built from it, one enabled flag per
 * layer, assign-list sizes per layer and direction, and the process-wide port builder and EDID
 * management pointers. Until setName has run there are no paths, so loadLayers only logs a failure
 * and setLayerEnabled changes nothing but the flag. loadLayers maps stored layer rows back to
 * flags, turning a named layer on only when the system has it.
 */
#include "rooms/RoomConfig.hpp"

#include <atomic>
#include <cstring>

#include "crosspoint/CrosspointLog.hpp"
#include "crosspoint/LayerType.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"

namespace {

// Stored and loaded atomically, so a read on another thread sees either the old or the new
// pointer, never a torn one.
std::atomic<RoomPortsBuilderInterface*> roomPortsBuilder{nullptr};
std::atomic<EdidManagement*> edidManagement{nullptr};

// The layer a stored row names (whole upper-case name), or -1.
int layerOfName(const char* name)
{
    for (uint8_t layer = 0; layer < RoomConfig::layerCount; ++layer) {
        if (std::strcmp(name, layerTypeName(static_cast<LayerType>(layer))) == 0) {
            return layer;
        }
    }
    return -1;
}

} // namespace

void RoomConfig::initRouterRoom(const char* name)
{
    routerRoom_ = true;
    // A router room does not allow its layers to be edited.
    layerEditingAllowed_ = false;
    setName(name != nullptr ? name : "ROUTER");
}

void RoomConfig::setName(const char* name)
{
    name_ = name != nullptr ? name : "";
    // Each name change makes a new, unprepared RoomPaths and drops the previous one with its node
    // model.
    paths_ = std::make_unique<RoomPaths>(name_.c_str());
}

bool RoomConfig::isLayerAvailable(uint8_t layer)
{
    return layer < layerCount && PhysicalCrosspointManager::isLayerEnabled(static_cast<LayerType>(layer));
}

bool RoomConfig::setLayerEnabled(uint8_t layer, bool on, bool persist)
{
    if (layer >= layerCount) {
        // Layers from 6 up are ignored and still report success.
        return true;
    }
    const uint8_t old = layerEnabled_[layer];
    layerEnabled_[layer] = on ? 1 : 0;
    // Without paths, or without persist, only the in-memory flag changes.
    if (!paths_ || !persist) {
        return true;
    }
    if (paths_->addLayerNode(layer)) {
        return true;
    }
    crosspointLog(3, 0, "Failed to %s database", "save layer to");
    // On a failed write the flag goes back to its previous value, so memory keeps matching the
    // database.
    layerEnabled_[layer] = old;
    return false;
}

void RoomConfig::loadLayers()
{
    NameList stored;
    if (!paths_ || !paths_->listLayerNodes(stored)) {
        crosspointLog(3, 0, "Failed to read layers from database!");
        return;
    }
    // Only an empty listing is a first start; rows that name no layer are passed over.
    if (routerRoom_ && stored.count() == 0) {
        for (uint8_t layer = 0; layer < layerCount; ++layer) {
            if (isLayerAvailable(layer)) {
                setLayerEnabled(layer, true, true);
            }
        }
        return;
    }
    // A row naming layer 3 sets flag 3 to 1 only when the system has that layer, else to 0; layers
    // without a row keep their current flag.
    for (uint32_t index = 0; index < stored.count(); ++index) {
        const int layer = layerOfName(stored.at(index));
        if (layer >= 0) {
            layerEnabled_[layer] = isLayerAvailable(static_cast<uint8_t>(layer)) ? 1 : 0;
        }
    }
}

void RoomConfig::setAssignListSize(uint8_t layer, uint8_t direction, uint8_t count)
{
    // A layer from 6 up or a direction from 3 up is ignored here and reads back as 0.
    if (layer < layerCount && direction < directionCount) {
        assignListSize_[layer][direction] = count;
    }
}

uint8_t RoomConfig::getAssignListSize(uint8_t layer, uint8_t direction) const
{
    return layer < layerCount && direction < directionCount ? assignListSize_[layer][direction] : 0;
}

void RoomConfig::setRoomPortsBuilder(RoomPortsBuilderInterface* builder)
{
    roomPortsBuilder.store(builder);
}

RoomPortsBuilderInterface* RoomConfig::getRoomPortsBuilder()
{
    return roomPortsBuilder.load();
}

void RoomConfig::setEdidManagement(EdidManagement* management)
{
    edidManagement.store(management);
}

EdidManagement* RoomConfig::getEdidManagement()
{
    return edidManagement.load();
}

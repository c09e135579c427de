/*
 * Builds one room node: it takes ownership of the room record, loads the router room's layer set,
 * makes a logical crosspoint for each active layer that physically exists, and adds the SETTINGS,
 * XP, NAMES, PRESET, SALVO and PORTS subtrees before building each of them. The PRESET and SALVO
 * nodes come from a replaceable generator held in an atomic pointer. loadFromDatabase must follow
 * construction to fill settings and presets and to add Name and Description. The destructor takes
 * the subtrees off before the crosspoints and the record they refer to are released.
 */
#include "rooms/RoomNameNode.hpp"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "crosspoint/CrosspointLog.hpp"
#include "crosspoint/LogicalCrosspoint.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"
#include "rooms/NamesNode.hpp"
#include "rooms/PortsNode.hpp"
#include "rooms/PresetNameNode.hpp"
#include "rooms/PresetNode.hpp"
#include "rooms/SettingsNode.hpp"
#include "rooms/XPNode.hpp"

namespace {

RoomNameNode::PresetNodeGeneratorInterface defaultGenerator;
// Starts on the plain generator, so presetNodeGenerator never returns null.
std::atomic<RoomNameNode::PresetNodeGeneratorInterface*> installedGenerator{&defaultGenerator};

} // namespace

std::shared_ptr<PresetNode> RoomNameNode::PresetNodeGeneratorInterface::createPresetNode(const char* name,
                                                                                         RoomConfig* room)
{
    return std::make_shared<PresetNode>(name, room);
}

void RoomNameNode::setPresetNodeGenerator(PresetNodeGeneratorInterface* generator)
{
    // Null restores the plain generator instead of leaving none installed.
    installedGenerator = generator != nullptr ? generator : &defaultGenerator;
}

RoomNameNode::PresetNodeGeneratorInterface* RoomNameNode::presetNodeGenerator()
{
    return installedGenerator.load();
}

RoomNameNode::RoomNameNode(const char* name, RoomConfig* room)
    : Qx3Node(name), name_(std::make_shared<PropertyDatabaseContainer<PropertyText>>("Name", nullptr, 64)),
      description_(std::make_shared<PropertyDatabaseContainer<PropertyText>>("Description", nullptr, 64)),
      size_(std::make_shared<PropertyList>("Size", 2, 4)), room_(room)
{
    // A blank record has no name, hence no paths, and is not a router room, so it loads no layers
    // and gets no crosspoints.
    if (!room_) {
        room_ = std::make_unique<RoomConfig>();
    }
    room_->setRoomNameNode(this);
    // Only the router room reads its layer set here; any other room keeps every flag off.
    if (room_->isRouterRoom()) {
        room_->loadLayers();
    }
    PhysicalCrosspointManager& manager = PhysicalCrosspointManager::instance();
    for (uint8_t layer = 0; layer < RoomConfig::layerCount; ++layer) {
        // A layer switched on but never created has nothing to map onto.
        Layer* physical = manager.getLayer(static_cast<LayerType>(layer));
        if (room_->isLayerActive(layer) && physical != nullptr) {
            // Each crosspoint takes this node's name and maps onto the physical layer of the same
            // index.
            crosspoints_[layer] = std::make_unique<LogicalCrosspoint>(getName(), physical);
        }
    }
    name_->setDescription("[<name>] The full name of the room.");
    description_->setDescription("[<description>] A short editable description for the room.");
    size_->setDescription(
        "[<number_of_inputs> \";\" <number_of_outputs> \";\"] The source and destination numbers "
        "of the room.");
    size_->setReadOnly(true);
    // Size starts as "0;0;" until updateSize; Name and Description are added only in
    // loadFromDatabase.
    size_->setFromString("0;0;", 4);
    addProperty(size_);

    settingsNode_ = std::make_shared<SettingsNode>(room_.get());
    addChild(settingsNode_);
    xpNode_ = std::make_shared<XPNode>(room_.get());
    addChild(xpNode_);
    namesNode_ = std::make_shared<NamesNode>(room_.get());
    addChild(namesNode_);
    PresetNodeGeneratorInterface* generator = presetNodeGenerator();
    // "PRESET" yields a preset node and "SALVO" a salvo node, since PresetNode treats every other
    // name as a salvo.
    presetNode_ = generator->createPresetNode("PRESET", room_.get());
    addChild(presetNode_);
    salvoNode_ = generator->createPresetNode("SALVO", room_.get());
    addChild(salvoNode_);
    portsNode_ = std::make_shared<PortsNode>(room_.get());
    addChild(portsNode_);

    // Each subtree is built only after all of them are children of this node.
    settingsNode_->build();
    xpNode_->build();
    namesNode_->build();
    presetNode_->addMethods();
    salvoNode_->addMethods();
    portsNode_->build();
}

RoomNameNode::~RoomNameNode()
{
    // The subtrees refer to the crosspoints and the record: they go first.
    removeChild(portsNode_);
    portsNode_.reset();
    removeChild(salvoNode_);
    salvoNode_.reset();
    removeChild(presetNode_);
    presetNode_.reset();
    removeChild(namesNode_);
    namesNode_.reset();
    removeChild(xpNode_);
    removeChild(settingsNode_);
    xpNode_.reset();
    settingsNode_.reset();
    removeProperty(size_);
    removeProperty(name_);
    removeProperty(description_);
}

void RoomNameNode::loadFromDatabase()
{
    // The assign-list sizes are reloaded before the settings themselves are loaded.
    settingsNode_->reloadAssignLists();
    settingsNode_->loadSettings();
    xpNode_->loadSettings();
    // Each node reads only the rows of its own kind, presets then salvos.
    presetNode_->loadPresets();
    salvoNode_->loadPresets();
    addProperty(name_);
    addProperty(description_);
    if (room_->isRouterRoom()) {
        // The router room's Name is fixed before Description is loaded and cannot be edited.
        name_->setValue("ROUTER");
        name_->setReadOnly(true);
    }
    const Qx3ErrorCode loaded = description_->load();
    // Nothing stored (a first start) is no failure.
    if (loaded != Qx3Error::success && loaded != Qx3Error::notExists) {
        crosspointLog(1, loaded, "Failed to load back Description for room %s", getName());
    }
}

LogicalCrosspoint* RoomNameNode::getLogicalCrosspoint(uint8_t layer) const
{
    // Layers from 6 up answer null instead of indexing past the array.
    return layer < RoomConfig::layerCount ? crosspoints_[layer].get() : nullptr;
}

uint16_t RoomNameNode::getMaxPortCount(int kind, int layerMask) const
{
    uint16_t most = 0;
    for (uint8_t layer = 0; layer < RoomConfig::layerCount; ++layer) {
        const LogicalCrosspoint* crosspoint = crosspoints_[layer].get();
        // A layer counts only when its bit is in the mask, its flag is on and a crosspoint was
        // built for it; mask 0b101 looks at layers 0 and 2 only.
        if ((layerMask & (1 << layer)) == 0 || !room_->isLayerEnabled(layer) || crosspoint == nullptr) {
            continue;
        }
        // Kind 1 reads source list sizes; every other kind reads destination list sizes.
        const int count = kind == 1 ? crosspoint->getSourceListSize() : crosspoint->getDestinationListSize();
        if (count > most) {
            most = static_cast<uint16_t>(count);
        }
    }
    return most;
}

void RoomNameNode::updateSize()
{
    char text[32];
    // 0xFFFF covers all six layer bits; two layers with 16 and 8 sources and 4 destinations each
    // give "16;4;".
    std::snprintf(text, sizeof text, "%d;%d;", getMaxPortCount(1, 0xFFFF), getMaxPortCount(0, 0xFFFF));
    size_->setFromString(text, static_cast<uint32_t>(std::strlen(text)));
}

Qx3ErrorCode RoomNameNode::findPreset(const char* name, PresetNameNode*& preset)
{
    preset = nullptr;
    // preset is cleared first, so a null name or a miss leaves it null.
    if (name == nullptr) {
        return Qx3Error::invalidValue;
    }
    return presetNode_->findPreset(name, preset);
}

Qx3ErrorCode RoomNameNode::clearPresets()
{
    // Salvos are deleted even when deleting the presets failed.
    const Qx3ErrorCode presets = presetNode_->deleteAllPresets();
    const Qx3ErrorCode salvos = salvoNode_->deleteAllPresets();
    return presets != Qx3Error::success ? presets : salvos;
}

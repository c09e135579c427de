#pragma once

#include <cstdint>
#include <memory>

#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/PropertyList.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/Qx3ErrorCode.hpp"
#include "nodes/Qx3Node.hpp"
#include "rooms/RoomConfig.hpp"

class LogicalCrosspoint;
class NamesNode;
class PortsNode;
class PresetNameNode;
class PresetNode;
class SettingsNode;
class XPNode;

// The node of one room (/MEDIA): Name, Description and Size, the room's record, one logical
// crosspoint per active layer and the room's subtrees. Built once at boot and kept until the
// process ends; the getters take no lock because nothing here changes after the build.
class RoomNameNode : public Qx3Node {
public:
    // Makes a room's PRESET and SALVO nodes; the caller adds the node to the room.
    class PresetNodeGeneratorInterface {
    public:
        virtual ~PresetNodeGeneratorInterface() = default;
        virtual std::shared_ptr<PresetNode> createPresetNode(const char* name, RoomConfig* room);
    };
    // The generator in force; a plain one until the boot installs the product's. Set before the
    // room is built; null gives the plain one back.
    static void setPresetNodeGenerator(PresetNodeGeneratorInterface* generator);
    static PresetNodeGeneratorInterface* presetNodeGenerator();

    // Takes the room record (owned); loads its layer set and builds the subtrees.
    RoomNameNode(const char* name, RoomConfig* room);
    ~RoomNameNode() override;

    // Once the node hangs under the root, so that every stored property has its full path.
    void loadFromDatabase();

    // Null when the room does not have the layer; layer 0-5.
    LogicalCrosspoint* getLogicalCrosspoint(uint8_t layer) const;
    RoomConfig* getRoomConfig() const { return room_.get(); }
    XPNode* getXpNode() const { return xpNode_.get(); }
    SettingsNode* getSettingsNode() const { return settingsNode_.get(); }
    NamesNode* getNamesNode() const { return namesNode_.get(); }
    PortsNode* getPortsNode() const { return portsNode_.get(); }

    // The largest source (kind 1) or destination (other kinds) count among the crosspoints of
    // the layers both in the mask (bit n = layer n) and enabled; 0 when none.
    uint16_t getMaxPortCount(int kind, int layerMask) const;
    // Size becomes "<sources>;<destinations>;".
    void updateSize();

    PresetNode* getPresetNode() const { return presetNode_.get(); }
    PresetNode* getSalvoNode() const { return salvoNode_.get(); }
    // 0 and the preset, or 4 when the room has no preset of that name; salvos are not searched.
    Qx3ErrorCode findPreset(const char* name, PresetNameNode*& preset);
    // Deletes every preset, then every salvo; the presets' code when it is not 0, else the
    // salvos'.
    Qx3ErrorCode clearPresets();

private:
    std::shared_ptr<PropertyDatabaseContainer<PropertyText>> name_;
    std::shared_ptr<PropertyDatabaseContainer<PropertyText>> description_;
    std::shared_ptr<PropertyList> size_;
    std::unique_ptr<RoomConfig> room_;
    std::unique_ptr<LogicalCrosspoint> crosspoints_[RoomConfig::layerCount];
    std::shared_ptr<SettingsNode> settingsNode_;
    std::shared_ptr<XPNode> xpNode_;
    std::shared_ptr<NamesNode> namesNode_;
    std::shared_ptr<PresetNode> presetNode_;
    std::shared_ptr<PresetNode> salvoNode_;
    std::shared_ptr<PortsNode> portsNode_;
};

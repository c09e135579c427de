#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Lock/ScopedLock.hpp"
#include "nodes/Method.hpp"
#include "nodes/Qx3Node.hpp"
#include "rooms/RoomConfig.hpp"

class LogicalCrosspoint;
class PresetText;

// One stored preset or salvo of a room (/MEDIA/PRESET/Evening): for every recorded layer a
// Source and a Destination text, kept in the settings database under the node's path.
//
// Locks: everything that records texts (init, save, addLayer) takes the node's own lock, then
// the texts' locks, then the crosspoint lock, and only then opens its transaction: the order of
// a client's SET of a text (node, property, database), so that neither waits inside the other.
class PresetNameNode : public Qx3Node {
public:
    enum InitMode { FromCrosspoints = 0, FromDatabase = 1, Copy = 2 };

    // The layer set: bit n for layer type n.
    PresetNameNode(const char* name, uint32_t layerMask, RoomConfig* room);
    ~PresetNameNode() override;

    // Description, methods and texts; 1 on success, 0 when the recording failed (mode 1
    // always 1). Run once the node hangs under its PRESET or SALVO node.
    int init(int mode, PresetNameNode* source);
    // The load method's body: every recorded layer applied; 0, or the code of the last layer
    // that failed.
    Qx3ErrorCode load();
    // Records the crosspoints into every recorded layer in one transaction; 0, 2 for a missing
    // text, 10 when the texts could not be stored (the database keeps the texts stored before,
    // the properties the texts set up to the failure).
    Qx3ErrorCode save();

    uint32_t getLayerMask() const { return layerMask_; }
    bool isSalvo() const;
    // Null when the layer is not recorded.
    PresetText* getSource(uint8_t layer) const;
    PresetText* getDestination(uint8_t layer) const;

    // The texts of the current crosspoint state of the room's layer crosspoint.
    static std::string buildSourceText(LogicalCrosspoint& crosspoint);
    static std::string buildDestinationText(LogicalCrosspoint& crosspoint);

private:
    Qx3ErrorCode loadMethod(ArgumentList& arguments, char* result, uint32_t resultSize);
    Qx3ErrorCode saveMethod(ArgumentList& arguments, char* result, uint32_t resultSize);
    Qx3ErrorCode addLayerMethod(ArgumentList& arguments, char* result, uint32_t resultSize);
    Qx3ErrorCode deleteLayerMethod(ArgumentList& arguments, char* result, uint32_t resultSize);

    LogicalCrosspoint* crosspoint(uint8_t layer) const;
    // Takes the lock of every text the node has, in layer order, into held.
    void lockTexts(std::vector<std::unique_ptr<ScopedLock>>& held);
    // Makes and adds the layer's missing texts, empty items for the crosspoint's ports.
    void createTexts(uint8_t layer);
    void removeTexts(uint8_t layer);
    // Stores the texts of the current state (or the given texts); the first failing code.
    Qx3ErrorCode recordLayer(uint8_t layer, const std::string* source, const std::string* destination);
    Qx3ErrorCode addLayer(const char* layerName);
    // checked: the name and set checks passed, so a failure is one of the removal itself.
    Qx3ErrorCode deleteLayer(const char* layerName, bool& checked);

    RoomConfig* room_;
    uint32_t layerMask_;
    std::shared_ptr<PresetText> sources_[RoomConfig::layerCount];
    std::shared_ptr<PresetText> destinations_[RoomConfig::layerCount];
    ObjectMethod<PresetNameNode> load_{"load", this, &PresetNameNode::loadMethod, 1};
    ObjectMethod<PresetNameNode> save_{"save", this, &PresetNameNode::saveMethod, 1};
    ObjectMethod<PresetNameNode> addLayer_{"addLayer", this, &PresetNameNode::addLayerMethod, 1};
    ObjectMethod<PresetNameNode> deleteLayer_{"deleteLayer", this, &PresetNameNode::deleteLayerMethod, 1};
    bool methodsAdded_ = false;
};

#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/PropertyText.hpp"
#include "rooms/PresetNode.hpp"
#include "rooms/RoomNameNode.hpp"

struct FrameDescriptor;

// The product's PRESET and SALVO nodes: one stored assignment per front-panel preset button
// (Button1AssignedPreset ...) and the methods that record a button's preset and rename a preset
// with its buttons.
class EzrPresetNode : public PresetNode {
public:
    // A preset name of at most 64 bytes, cut between UTF-8 characters.
    class ButtonAssignment : public PropertyText {
    public:
        explicit ButtonAssignment(const char* name);
        Qx3ErrorCode setFromString(const char* text, uint32_t length) override;
    };
    using ButtonProperty = PropertyDatabaseContainer<ButtonAssignment>;

    EzrPresetNode(const char* name, RoomConfig* room, uint32_t buttonCount);
    ~EzrPresetNode() override;

    // The stored presets, then the stored button assignments.
    void loadPresets() override;
    // A client's assignment must be a name a path can reach (4 otherwise).
    Qx3ErrorCode setProperty(const char* name, char* value, uint32_t length, uint32_t size) override;

    Qx3ErrorCode createButtonAssignedPreset(ArgumentList& arguments, char* result, uint32_t resultSize);
    Qx3ErrorCode rename(ArgumentList& arguments, char* result, uint32_t resultSize);

    uint32_t getButtonCount() const { return static_cast<uint32_t>(buttons_.size()); }
    ButtonProperty* getButton(uint32_t number) const;

    // The button number at the start of text: blanks and a sign may lead, digits follow, and
    // reading stops at the first other character. 0 when there is none or it is out of range
    // (no wrap-around: 4294967299 is not 3).
    static uint64_t parseButtonNumber(const char* text);

private:
    bool isButtonProperty(const char* name) const;

    std::vector<std::shared_ptr<ButtonProperty>> buttons_;
    ObjectMethod<EzrPresetNode> createButtonAssignedPreset_{"createButtonAssignedPreset", this,
                                                            &EzrPresetNode::createButtonAssignedPreset, 1};
    ObjectMethod<EzrPresetNode> rename_{"rename", this, &EzrPresetNode::rename, 1};
};

// Makes the room's PRESET and SALVO nodes as EzrPresetNode, with one button per port of the frame.
class EzrPresetNodeGeneratorInterface : public RoomNameNode::PresetNodeGeneratorInterface {
public:
    // A null frame means the frame chosen at start.
    explicit EzrPresetNodeGeneratorInterface(const FrameDescriptor* frame = nullptr) : frame_(frame) {}
    std::shared_ptr<PresetNode> createPresetNode(const char* name, RoomConfig* room) override;

private:
    const FrameDescriptor* frame_;
};

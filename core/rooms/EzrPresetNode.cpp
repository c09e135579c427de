/*
 * Builds the product's preset node: one stored text property per front-panel button, numbered from
 * Button1AssignedPreset upwards, plus two client methods. createButtonAssignedPreset resolves a
 * button to its assigned name, giving an empty one the name Button<n>. It then saves an existing
 * preset of that name or creates one from the listed layers. rename copies a preset to the new
 * name, deletes the old one and moves every button that pointed at the old name. The constructor
 * adds the buttons and methods, the destructor removes them, and loadPresets loads the buttons
 * after the base presets.
 */
#include "rooms/EzrPresetNode.hpp"

#include <cstdio>
#include <cstring>
#include <string>

#include "hardware/FrameDescriptor.hpp"
#include "rooms/NameText.hpp"
#include "rooms/PresetNameNode.hpp"

namespace {

constexpr int32_t kAssignmentLength = 64;

} // namespace

EzrPresetNode::ButtonAssignment::ButtonAssignment(const char* name)
    : PropertyText(name, nullptr, kAssignmentLength)
{
}

Qx3ErrorCode EzrPresetNode::ButtonAssignment::setFromString(const char* text, uint32_t length)
{
    if (text == nullptr) {
        return Qx3Error::invalidValue;
    }
    // Reads at most length bytes, stopping early at a NUL, then cuts to 64 bytes at a UTF-8
    // boundary so no multi-byte character is split.
    const std::string whole(text, strnlen(text, length));
    return PropertyText::setFromString(nameText::utf8Cut(whole.c_str(), kAssignmentLength).c_str(),
                                       kAssignmentLength);
}

EzrPresetNode::EzrPresetNode(const char* name, RoomConfig* room, uint32_t buttonCount)
    : PresetNode(name, room)
{
    // Buttons are numbered from 1; a buttonCount of 0 gives a node with only the two methods.
    for (uint32_t number = 1; number <= buttonCount; ++number) {
        char propertyName[32];
        std::snprintf(propertyName, sizeof propertyName, "Button%uAssignedPreset", number);
        auto button = std::make_shared<ButtonProperty>(propertyName);
        button->setDescription("Shows the preset name assigned to the specific button");
        buttons_.push_back(button);
        addProperty(button);
    }
    createButtonAssignedPreset_.setDescription(
        "[<number_of_button> \",\" 1*[<layer_name> \",\"]] It creates a new empty preset/salvo");
    rename_.setDescription("[<name_of_source_preset> \",\" <name_of_destination_preset>] It renames a "
                           "presets/salvo (1st parameter is the source, 2nd is the destination)");
    addMethod(&createButtonAssignedPreset_);
    addMethod(&rename_);
}

EzrPresetNode::~EzrPresetNode()
{
    removeMethod(&createButtonAssignedPreset_);
    removeMethod(&rename_);
    for (const auto& button : buttons_) {
        removeProperty(button);
    }
}

EzrPresetNode::ButtonProperty* EzrPresetNode::getButton(uint32_t number) const
{
    // 0 and numbers past the count give null; number 3 reads buttons_[2].
    return number >= 1 && number <= buttons_.size() ? buttons_[number - 1].get() : nullptr;
}

bool EzrPresetNode::isButtonProperty(const char* name) const
{
    for (const auto& button : buttons_) {
        if (name != nullptr && std::strcmp(button->getName(), name) == 0) {
            return true;
        }
    }
    return false;
}

void EzrPresetNode::loadPresets()
{
    PresetNode::loadPresets();
    for (const auto& button : buttons_) {
        (void)button->load();
    }
}

Qx3ErrorCode EzrPresetNode::setProperty(const char* name, char* value, uint32_t length, uint32_t size)
{
    // Only button properties are checked; other names go straight to the base class. A null value
    // is checked as the empty name.
    if (isButtonProperty(name)) {
        const std::string text =
            value != nullptr ? std::string(value, strnlen(value, length)) : std::string();
        if (!nameText::isValidName(text.c_str())) {
            return Qx3Error::invalidValue;
        }
    }
    return PresetNode::setProperty(name, value, length, size);
}

uint64_t EzrPresetNode::parseButtonNumber(const char* text)
{
    // 2^32: the parse returns 0 as soon as the value reaches it, so the accumulator cannot
    // overflow and no input wraps to a small button number.
    constexpr uint64_t kCeiling = uint64_t{1} << 32;
    if (text == nullptr) {
        return 0;
    }
    // Blanks are the space and the range from tab to carriage return.
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    uint64_t number = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        number = number * 10 + static_cast<uint64_t>(*text - '0');
        if (number >= kCeiling) {
            return 0;
        }
    }
    // "-3" gives 0, "+3" gives 3, "3abc" gives 3.
    return negative ? 0 : number;
}

Qx3ErrorCode EzrPresetNode::createButtonAssignedPreset(ArgumentList& arguments, char* result,
                                                       uint32_t resultSize)
{
    const std::vector<std::string> parts = splitParts(arguments.at(0));
    // parts[0] is the button and the rest are layer names, so at least one layer must follow:
    // "2,VIDEO" gives button 2 with layers {VIDEO}.
    if (parts.size() < 2 || parts[0].empty()) {
        return Qx3Error::invalidValue;
    }
    const uint64_t number = parseButtonNumber(parts[0].c_str());
    if (number == 0 || number > buttons_.size()) {
        return Qx3Error::invalidValue;
    }
    ButtonProperty* button = buttons_[number - 1].get();
    char assigned[kAssignmentLength + 1] = {};
    button->getValue(assigned, sizeof assigned);
    // The default name is stored on the button before the preset is looked up or created, so it
    // stays even when creation does not succeed.
    if (assigned[0] == '\0') {
        std::snprintf(assigned, sizeof assigned, "Button%u", static_cast<unsigned>(number));
        button->setValue(assigned);
    }
    // A preset that already exists under the assigned name is saved again rather than created, and
    // the layer names are then not used.
    if (auto preset = std::dynamic_pointer_cast<PresetNameNode>(getChild(assigned))) {
        const Qx3ErrorCode saved = preset->save();
        if (saved != Qx3Error::success) {
            answer(result, resultSize, "Could not save preset!");
        }
        return saved;
    }
    const std::vector<std::string> layerNames(parts.begin() + 1, parts.end());
    const Qx3ErrorCode created = createPreset(assigned, layerNames);
    // Only internalError gets a text answer; other codes come back without one.
    if (created == Qx3Error::internalError) {
        answer(result, resultSize, "Failed to save preset into database!");
    }
    return created;
}

Qx3ErrorCode EzrPresetNode::rename(ArgumentList& arguments, char* result, uint32_t resultSize)
{
    const std::vector<std::string> parts = splitParts(arguments.at(0));
    if (parts.size() != 2) {
        return Qx3Error::invalidValue;
    }
    // Copying first means a failed copy leaves the source intact. A failed delete leaves both
    // names present and the buttons unchanged.
    const Qx3ErrorCode copied = copyPreset(parts[0].c_str(), parts[1].c_str());
    if (copied != Qx3Error::success) {
        if (copied == Qx3Error::internalError) {
            answer(result, resultSize, "Failed to copy preset!");
        }
        return copied;
    }
    const Qx3ErrorCode deleted = deletePreset(parts[0].c_str());
    if (deleted != Qx3Error::success) {
        if (deleted == Qx3Error::internalError) {
            answer(result, resultSize, "Failed to delete preset from database!");
        }
        return deleted;
    }
    // Every button on the old name is moved, so buttons that share a preset all follow it.
    for (const auto& button : buttons_) {
        char assigned[kAssignmentLength + 1] = {};
        button->getValue(assigned, sizeof assigned);
        if (parts[0] == assigned) {
            button->setValue(parts[1].c_str());
        }
    }
    return Qx3Error::success;
}

std::shared_ptr<PresetNode> EzrPresetNodeGeneratorInterface::createPresetNode(const char* name,
                                                                              RoomConfig* room)
{
    // The button count is the frame's maximum port count; with no frame at all there are no
    // buttons.
    const FrameDescriptor* frame = frame_ != nullptr ? frame_ : currentFrameDescriptor();
    return std::make_shared<EzrPresetNode>(name, room, frame != nullptr ? frame->maxPortCount() : 0);
}

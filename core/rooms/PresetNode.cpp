/*
 * Keeps a room's stored presets or salvos as child nodes and offers create, delete and copy as
 * node methods. Each method body splits its one text argument on commas, calls createPreset,
 * deletePreset or copyPreset, and writes a message into the result buffer only on internalError.
 * Create and copy check the existing children, build a PresetNameNode, add it as a child and then
 * run its init, taking the child off again when init returns 0. loadPresets rebuilds the children
 * from the database rows of this node's kind, which salvo_ selects.
 */
#include "rooms/PresetNode.hpp"

#include <cstdio>
#include <cstring>

#include "String/TextRoutines.hpp"
#include "crosspoint/CrosspointLog.hpp"
#include "crosspoint/LayerType.hpp"
#include "crosspoint/PhysicalCrosspointManager.hpp"
#include "rooms/NameText.hpp"
#include "rooms/PresetNameNode.hpp"
#include "rooms/RoomConfig.hpp"

PresetNode::PresetNode(const char* name, RoomConfig* room)
    : Qx3Node(name), room_(room), salvo_(name == nullptr || std::strcmp(name, "PRESET") != 0)
{
}

PresetNode::~PresetNode()
{
    // The methods are registered only once addMethods has run, so only then are they taken off.
    if (methodsAdded_) {
        removeMethod(&create_);
        removeMethod(&delete_);
        removeMethod(&copy_);
    }
    // The names are listed first and the children removed afterwards, so the loop never walks the
    // child set while removing from it; a name whose child is already gone is skipped.
    NameList names;
    listChildren(names, true);
    for (uint32_t index = 0; index < names.count(); ++index) {
        if (std::shared_ptr<Qx3Node> found = getChild(names.at(index))) {
            removeChild(found);
        }
    }
}

void PresetNode::answer(char* result, uint32_t resultSize, const char* text)
{
    // A null buffer or a size of 0 drops the message; snprintf cuts it to resultSize-1 characters
    // and ends it with a terminator.
    if (result != nullptr && resultSize > 0) {
        std::snprintf(result, resultSize, "%s", text);
    }
}

std::vector<std::string> PresetNode::splitParts(const char* text)
{
    // Null text is split as an empty string.
    String input(text != nullptr ? text : "");
    std::vector<std::string> parts;
    for (const String& piece : splitString(input, ',', false)) {
        parts.emplace_back(piece.c_str());
    }
    return parts;
}

void PresetNode::addMethods()
{
    // A second call returns here, so the methods are never added twice.
    if (methodsAdded_) {
        return;
    }
    methodsAdded_ = true;
    create_.setDescription(
        "[<name_of_preset> \",\" 1*[<layer_name> \",\"]] It creates a new empty preset/salvo");
    delete_.setDescription("[<name_of_preset>] It deletes a preset/salvo");
    copy_.setDescription("[<name_of_source_preset> \",\" <name_of_destination_preset>] It duplicates a "
                         "presets/salvo (1st parameter is the source, 2nd is the destination)");
    addMethod(&create_);
    addMethod(&delete_);
    addMethod(&copy_);
}

std::shared_ptr<PresetNameNode> PresetNode::child(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<PresetNameNode>(getChild(name));
}

void PresetNode::loadPresets()
{
    // Without a record or without paths (a record whose name was never set), the same failure is
    // logged as for a failed read and no child is made.
    RoomPaths* paths = room_ != nullptr ? room_->getRoomPaths() : nullptr;
    NameList names;
    if (paths == nullptr || !paths->listPresetNames(salvo_, names)) {
        crosspointLog(3, 0, "Failed to read preset names from database!");
        return;
    }
    const String base = getPath().toPathString();
    for (uint32_t index = 0; index < names.count(); ++index) {
        const char* name = names.at(index);
        // Null names and names that already have a child are skipped, so a repeated load adds only
        // presets not yet present.
        if (name == nullptr || child(name)) {
            continue;
        }
        String path(base.c_str());
        path.append("/");
        path.append(name);
        // The preset's node path is this node's path, "/" and the name; the property names stored
        // under it give the layer bits.
        const uint32_t mask = paths->getPresetLayerMask(path);
        auto preset = std::make_shared<PresetNameNode>(name, mask, room_);
        addChild(preset);
        // The result of the FromDatabase init is not looked at; the child stays either way.
        preset->init(PresetNameNode::FromDatabase, nullptr);
    }
}

Qx3ErrorCode PresetNode::createPreset(const char* name, const std::vector<std::string>& layerNames)
{
    // Validity is checked before the duplicate test, so an invalid name answers invalidValue even
    // when a child has it.
    if (!nameText::isValidName(name)) {
        return Qx3Error::invalidValue;
    }
    if (child(name)) {
        return Qx3Error::alreadyExists;
    }
    uint32_t mask = 0;
    // Each piece is compared with every layer's type name; a match sets that layer's bit only when
    // the room has the layer enabled and the physical manager has it too. A piece matching layer 2
    // gives 1<<2 = 4; unknown or disabled layers add nothing, so the mask can stay 0.
    for (const std::string& layerName : layerNames) {
        for (uint8_t layer = 0; layer < RoomConfig::layerCount; ++layer) {
            if (layerName == layerTypeName(static_cast<LayerType>(layer)) && room_ != nullptr &&
                room_->isLayerEnabled(layer) &&
                PhysicalCrosspointManager::isLayerEnabled(static_cast<LayerType>(layer))) {
                mask |= 1u << layer;
            }
        }
    }
    auto preset = std::make_shared<PresetNameNode>(name, mask, room_);
    addChild(preset);
    // Init runs with the child already in the tree; a result of 0 takes it off again and reports
    // internalError.
    if (preset->init(PresetNameNode::FromCrosspoints, nullptr) == 0) {
        removeChild(preset);
        return Qx3Error::internalError;
    }
    return Qx3Error::success;
}

Qx3ErrorCode PresetNode::deletePreset(const char* name)
{
    std::shared_ptr<PresetNameNode> preset = child(name);
    if (!preset) {
        return Qx3Error::notExists;
    }
    RoomPaths* paths = room_ != nullptr ? room_->getRoomPaths() : nullptr;
    // The database row is removed first; the child is taken off only when that succeeds, so a
    // failed delete leaves the preset in place.
    if (paths == nullptr || !paths->removePresetNode(salvo_, String(name))) {
        return Qx3Error::internalError;
    }
    removeChild(preset);
    return Qx3Error::success;
}

Qx3ErrorCode PresetNode::copyPreset(const char* source, const char* destination)
{
    std::shared_ptr<PresetNameNode> original = child(source);
    if (!original) {
        return Qx3Error::notExists;
    }
    // Order of checks: source present, then destination free, then destination name valid.
    if (child(destination)) {
        return Qx3Error::alreadyExists;
    }
    if (!nameText::isValidName(destination)) {
        return Qx3Error::invalidValue;
    }
    // The copy starts with mask 0; the Copy init is handed the source node to take its content
    // from.
    auto copy = std::make_shared<PresetNameNode>(destination, 0, room_);
    addChild(copy);
    if (copy->init(PresetNameNode::Copy, original.get()) == 0) {
        removeChild(copy);
        return Qx3Error::internalError;
    }
    return Qx3Error::success;
}

Qx3ErrorCode PresetNode::findPreset(const char* name, PresetNameNode*& preset)
{
    std::shared_ptr<PresetNameNode> found = child(name);
    // preset is set on every path, to null when no child matches.
    preset = found.get();
    return found ? Qx3Error::success : Qx3Error::invalidValue;
}

Qx3ErrorCode PresetNode::deleteAllPresets()
{
    NameList names;
    // The names are taken up front because deletePreset removes children while the loop runs.
    if (listChildren(names, true) != Qx3Error::success) {
        return Qx3Error::internalError;
    }
    Qx3ErrorCode last = Qx3Error::success;
    // A failure does not stop the loop; later deletions still run and only the last failing code
    // is kept, so notExists followed by internalError returns internalError.
    for (uint32_t index = 0; index < names.count(); ++index) {
        const Qx3ErrorCode deleted = deletePreset(names.at(index));
        if (deleted != Qx3Error::success) {
            last = deleted;
        }
    }
    return last;
}

Qx3ErrorCode PresetNode::createMethod(ArgumentList& arguments, char* result, uint32_t resultSize)
{
    const std::vector<std::string> parts = splitParts(arguments.at(0));
    // The first piece is the name and at least one more piece must follow: "A" is rejected, while
    // "A,x" passes even when x names no layer, giving an empty mask.
    if (parts.size() < 2) {
        return Qx3Error::invalidValue;
    }
    const std::vector<std::string> layerNames(parts.begin() + 1, parts.end());
    const Qx3ErrorCode created = createPreset(parts[0].c_str(), layerNames);
    // Only internalError writes a message; every other code returns with the buffer untouched.
    if (created == Qx3Error::internalError) {
        answer(result, resultSize, "Failed to save preset into database!");
    }
    return created;
}

Qx3ErrorCode PresetNode::deleteMethod(ArgumentList& arguments, char* result, uint32_t resultSize)
{
    const char* name = arguments.at(0);
    // A missing argument is looked up as the empty name.
    const Qx3ErrorCode deleted = deletePreset(name != nullptr ? name : "");
    if (deleted == Qx3Error::internalError) {
        answer(result, resultSize, "Failed to delete preset from database!");
    }
    return deleted;
}

Qx3ErrorCode PresetNode::copyMethod(ArgumentList& arguments, char* result, uint32_t resultSize)
{
    const std::vector<std::string> parts = splitParts(arguments.at(0));
    // Exactly two pieces, source then destination; "a" or "a,b,c" give invalidValue.
    if (parts.size() != 2) {
        return Qx3Error::invalidValue;
    }
    const Qx3ErrorCode copied = copyPreset(parts[0].c_str(), parts[1].c_str());
    if (copied == Qx3Error::internalError) {
        answer(result, resultSize, "Failed to copy preset!");
    }
    return copied;
}

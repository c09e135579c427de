#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nodes/Method.hpp"
#include "nodes/Qx3Node.hpp"

class PresetNameNode;
class RoomConfig;

// A room's PRESET or SALVO node (the node is a salvo node when its name is not "PRESET"): its
// children are the stored presets, which it owns; create, delete and copy make and remove them.
// Names that come into being here must be names a QX3 path can reach (nameText::isValidName);
// names read back from the database are taken as they are.
class PresetNode : public Qx3Node {
public:
    PresetNode(const char* name, RoomConfig* room);
    ~PresetNode() override;

    // create, delete, copy; added by the room's tree build.
    void addMethods();
    // One child per stored preset of this node.
    virtual void loadPresets();
    // 0; 3 when the name exists; 4 for a name no path reaches; 10 when it could not be stored.
    virtual Qx3ErrorCode createPreset(const char* name, const std::vector<std::string>& layerNames);
    // 0; 2 without such a child; 10 when its row could not be removed (the child stays).
    virtual Qx3ErrorCode deletePreset(const char* name);
    // 0; 2 without the source; 3 when the destination exists; 4 for a destination name no
    // path reaches; 10 when the copy could not be stored.
    virtual Qx3ErrorCode copyPreset(const char* source, const char* destination);

    // 0 and the child of exactly that name, or 4.
    Qx3ErrorCode findPreset(const char* name, PresetNameNode*& preset);
    // Deletes every child; the failure of the listing, else the code of the last deletion that
    // failed, else 0.
    Qx3ErrorCode deleteAllPresets();
    bool isSalvo() const { return salvo_; }
    RoomConfig* getRoomConfig() const { return room_; }

    // The bodies of the three methods; the argument is the whole text.
    Qx3ErrorCode createMethod(ArgumentList& arguments, char* result, uint32_t resultSize);
    Qx3ErrorCode deleteMethod(ArgumentList& arguments, char* result, uint32_t resultSize);
    Qx3ErrorCode copyMethod(ArgumentList& arguments, char* result, uint32_t resultSize);

    // The pieces before each ",", stopping at the first empty one, and the rest when not empty
    // ("a,,b" gives a and ",b").
    static std::vector<std::string> splitParts(const char* text);

protected:
    static void answer(char* result, uint32_t resultSize, const char* text);

private:
    std::shared_ptr<PresetNameNode> child(const char* name);

    RoomConfig* room_;
    bool salvo_;
    ObjectMethod<PresetNode> create_{"create", this, &PresetNode::createMethod, 1};
    ObjectMethod<PresetNode> delete_{"delete", this, &PresetNode::deleteMethod, 1};
    ObjectMethod<PresetNode> copy_{"copy", this, &PresetNode::copyMethod, 1};
    bool methodsAdded_ = false;
};

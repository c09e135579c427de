#pragma once

#include <cstdint>

#include "String/String.hpp"
#include "nodes/NodeDatabaseModel.hpp"
#include "nodes/StringList.hpp"

// Where a room keeps its rows in the settings database: every path ends with "/" so that a
// row's node path is its parent followed by its name ("/MEDIA/XP/" + "VIDEO").
class RoomPaths {
public:
    // Builds the paths; prepares nothing.
    explicit RoomPaths(const char* name);

    // Prepares the node model on the crosspoint management's settings database; false without
    // one or when the preparation fails.
    bool initDatabase();

    bool addLayerNode(uint8_t layer);
    bool listLayerNodes(NameList& out);
    bool removePresetNode(bool salvo, const String& name);
    bool listPresetNames(bool salvo, NameList& out);
    // Bit n set when a property stored for the preset begins with layer n's display name.
    uint32_t getPresetLayerMask(const String& presetNodePath);

    String name;
    String basePath;
    String xpPath;
    String settingsPath;
    String presetPath;
    String salvoPath;
    String namesPath;

private:
    // Owned by the room rather than shared, so its statements never outlive the database the
    // room was built on.
    NodeDatabaseModel nodeModel_;
    bool prepared_ = false;
};

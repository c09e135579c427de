/*
 * Builds a room's database paths from its name and runs the room's node queries through its own
 * NodeDatabaseModel. Every query answers false, or an empty mask, until initDatabase has prepared
 * the model on the crosspoint management's database. Layer rows sit under the XP path, preset and
 * salvo rows under PRESET or SALVO, chosen by the salvo flag.
 */
#include "rooms/RoomPaths.hpp"

#include <cstring>

#include "crosspoint/CrosspointLog.hpp"
#include "crosspoint/LayerType.hpp"
#include "rooms/CrosspointManagement.hpp"

namespace {

// The element and a trailing "/" follow the base, so the base with "XP" gives the base followed by
// "XP/".
String joined(const String& base, const char* element)
{
    String path(base.c_str());
    path.append(element);
    path.append("/");
    return path;
}

} // namespace

RoomPaths::RoomPaths(const char* roomName) : name(roomName != nullptr ? roomName : "")
{
    NameList elements;
    // The empty first and last elements put separators on both sides of the room name.
    elements.append("");
    elements.append(name.c_str());
    elements.append("");
    basePath = elements.toPathString();
    xpPath = joined(basePath, "XP");
    settingsPath = joined(basePath, "SETTINGS");
    presetPath = joined(basePath, "PRESET");
    salvoPath = joined(basePath, "SALVO");
    namesPath = joined(basePath, "NAMES");
}

bool RoomPaths::initDatabase()
{
    Database* database = CrosspointManagement::getDatabase();
    // prepared_ is set again on every call, so a failed repeat turns later queries off.
    prepared_ = database != nullptr && nodeModel_.init(*database) == 0;
    return prepared_;
}

bool RoomPaths::addLayerNode(uint8_t layer)
{
    const char* layerName = layerTypeName(static_cast<LayerType>(layer));
    // A layer with no type name adds no row and reports false.
    return prepared_ && layerName != nullptr && nodeModel_.addNode(xpPath.c_str(), layerName) == 0;
}

bool RoomPaths::listLayerNodes(NameList& out)
{
    return prepared_ && nodeModel_.listChildNames(xpPath.c_str(), out) == 0;
}

bool RoomPaths::removePresetNode(bool salvo, const String& presetName)
{
    return prepared_ &&
           nodeModel_.removeNode((salvo ? salvoPath : presetPath).c_str(), presetName.c_str()) == 0;
}

bool RoomPaths::listPresetNames(bool salvo, NameList& out)
{
    return prepared_ && nodeModel_.listChildNames((salvo ? salvoPath : presetPath).c_str(), out) == 0;
}

uint32_t RoomPaths::getPresetLayerMask(const String& presetNodePath)
{
    uint32_t mask = 0;
    StringList names;
    if (!prepared_ || nodeModel_.listPropertyNames(presetNodePath.c_str(), names) != 0) {
        // A failure is logged and counts as no layer stored, returning 0.
        crosspointLog(3, 0, "Failed to get preset's layers from db!");
        return mask;
    }
    for (uint32_t index = 0; index < names.count(); ++index) {
        const char* property = names.at(index);
        for (uint32_t layer = 0; layer < kLayerTypeCount; ++layer) {
            const char* display = layerTypeDisplayName(static_cast<LayerType>(layer));
            // Only the start of each property name is compared, over the display name's length, so
            // a property beginning with layer 1's display name sets bit 1, giving 2; one property
            // can set several bits.
            if (std::strncmp(property, display, std::strlen(display)) == 0) {
                mask |= 1u << layer;
            }
        }
    }
    return mask;
}

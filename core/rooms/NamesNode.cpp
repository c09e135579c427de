/*
 * Builds and keeps the port names of one room layer. rebuild makes a PropertyPortName per physical
 * port on the room's assign list, and each one loads its stored text from `ionames` or else shows
 * the port's current tag and display name. Setting a value writes it to `ionames` in one
 * transaction and then renames the physical port, so the property, the row and the port agree.
 * NamesNode only clears the names, and they exist once rebuild has run for a direction.
 */
#include "rooms/NamesNode.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "crosspoint/CrosspointLog.hpp"
#include "crosspoint/Layer.hpp"
#include "crosspoint/LogicalCrosspoint.hpp"
#include "crosspoint/LogicalPort.hpp"
#include "crosspoint/PhysicalPort.hpp"
#include "nodes/Database.hpp"
#include "rooms/IoNamesDatabaseModel.hpp"
#include "rooms/NameText.hpp"

namespace {

// Characters a port keeps of its display name.
constexpr size_t kDisplayNameLength = 31;

char directionLetter(PortDirection direction)
{
    return portDirectionLetter(direction);
}

} // namespace

NamesLayerNode::PropertyPortName::PropertyPortName(const char* name, PhysicalPort* port)
    : PropertyFormattedText(name, "%s;%s"), port_(port)
{
}

uint8_t NamesLayerNode::PropertyPortName::layer() const
{
    const Layer* owner = port_ != nullptr ? port_->getLayer() : nullptr;
    // The layer key of a name is the type of the port's layer, or 0 when the port or its layer is
    // missing.
    return owner != nullptr ? static_cast<uint8_t>(owner->getType()) : 0;
}

bool NamesLayerNode::PropertyPortName::validate(const char* text, uint32_t length)
{
    const size_t size = text != nullptr ? strnlen(text, length) : 0;
    if (size == 0) {
        return true;
    }
    // A value holds 63 characters; a longer name would differ between value, row and port.
    if (size < 3 || size > nameText::kMaxNameLength || text[1] != ';') {
        // "1;Input 3" passes: it has 9 bytes, ';' second, and atoi reads 1. "12;x" fails because
        // its second byte is '2'. Needing 3 bytes means the display name has at least one byte.
        return false;
    }
    const int tag = std::atoi(text);
    return tag >= 0 && tag < 9;
}

void NamesLayerNode::PropertyPortName::renamePort(const char* text)
{
    // The tag is the first byte alone: "1;Input 3" gives tag "1" and display "Input 3", and the
    // display is cut to 31 bytes without splitting a UTF-8 sequence.
    const char tag[2] = {text[0], '\0'};
    port_->setNameTag(tag);
    // A stored text of one or two characters names the port with an empty display name.
    const char* display = text[0] != '\0' && text[1] != '\0' ? text + 2 : "";
    port_->setDisplayName(nameText::utf8Cut(display, kDisplayNameLength).c_str());
}

Qx3ErrorCode NamesLayerNode::PropertyPortName::setFromString(const char* text, uint32_t length)
{
    if (text == nullptr || port_ == nullptr) {
        return Qx3Error::invalidValue;
    }
    const uint32_t size = static_cast<uint32_t>(strnlen(text, length));
    char current[PropertyFormattedText::defaultCapacity] = {};
    toString(current, sizeof current);
    // A text equal to the current value returns success at once, so no row is written and the port
    // is not renamed again.
    if (std::strlen(current) == size && std::strncmp(current, text, size) == 0) {
        return Qx3Error::success;
    }
    const std::string accepted(text, size);
    const Qx3ErrorCode result = PropertyFormattedText::setFromString(accepted.c_str(), size);
    if (result != Qx3Error::success) {
        return result;
    }
    // The row key is the physical port id and layer, not the logical port number.
    const uint32_t id = port_->getId();
    IoNamesDatabaseModel* model = IoNamesDatabaseModel::getGlobal();
    if (model != nullptr && model->getDatabase() != nullptr) {
        // One transaction: a crash between the delete and the insert must leave the old row.
        Database::Transaction transaction(*model->getDatabase());
        if (model->probe(id, layer()) && model->deleteValue(id, layer()) != 0) {
            crosspointLog(3, 0, "Failed to remove portname from database (%s)", accepted.c_str());
        }
        // A failed insert is rolled back with the delete: the stored name stays.
        if (model->setValue(id, layer(), accepted.c_str()) != 0 || transaction.commit() != 0) {
            crosspointLog(3, 0, "Failed to save portname into database (%s)", accepted.c_str());
        }
    } else {
        crosspointLog(3, 0, "Failed to save portname into database (%s)", accepted.c_str());
    }
    // An empty text has been stored as an empty row, which load treats as no name. The port gets
    // tag "0" and its default display name, and the value is reformatted from them.
    if (size > 0) {
        renamePort(accepted.c_str());
    } else {
        port_->setNameTag("0");
        port_->resetDisplayName();
        setFormatted(port_->getNameTag(), port_->getDisplayName());
    }
    return result;
}

int NamesLayerNode::PropertyPortName::load()
{
    IoNamesDatabaseModel* model = IoNamesDatabaseModel::getGlobal();
    if (model == nullptr || port_ == nullptr) {
        return -1;
    }
    // Anything but a found, non-empty row returns -1 before the property or port is touched.
    char stored[Property::textBufferSize] = {};
    // A stored empty text is no name.
    if (model->getValue(port_->getId(), layer(), stored, sizeof stored) != 1 || stored[0] == '\0') {
        return -1;
    }
    // The property takes the stored text cut to 63 bytes at a UTF-8 boundary through the base
    // setter, not this class's override that writes `ionames`. The port is renamed from the uncut
    // text.
    const std::string text = nameText::utf8Cut(stored, nameText::kMaxNameLength);
    const Qx3ErrorCode applied =
        PropertyFormattedText::setFromString(text.c_str(), static_cast<uint32_t>(text.size()));
    renamePort(stored);
    return applied == Qx3Error::success ? 0 : -1;
}

NamesLayerNode::NamesLayerNode(LogicalCrosspoint* crosspoint, RoomConfig* room)
    : Qx3Node(crosspoint != nullptr && crosspoint->getLayer() != nullptr ? crosspoint->getLayer()->getName()
                                                                         : ""),
      crosspoint_(crosspoint), room_(room)
{
}

NamesLayerNode::~NamesLayerNode()
{
    for (uint8_t direction = 0; direction < RoomConfig::directionCount; ++direction) {
        clear(static_cast<PortDirection>(direction));
    }
}

void NamesLayerNode::clear(PortDirection direction)
{
    const auto index = static_cast<uint32_t>(direction);
    if (index >= RoomConfig::directionCount) {
        return;
    }
    // Entries are walked from index 0, and the walk stops at the first empty slot.
    for (std::shared_ptr<PropertyPortName>& entry : names_[index]) {
        if (!entry) {
            break;
        }
        removeProperty(entry);
        entry.reset();
    }
}

void NamesLayerNode::rebuild(PortDirection direction)
{
    const auto index = static_cast<uint32_t>(direction);
    const Layer* layer = crosspoint_ != nullptr ? crosspoint_->getLayer() : nullptr;
    if (index >= RoomConfig::directionCount || room_ == nullptr || layer == nullptr) {
        return;
    }
    clear(direction);
    // This is the number of assigned ports for this layer type and direction, capped at kMaxPorts
    // (48). Logical ports are 1-based, so entry 0 is port 1.
    const uint32_t count =
        room_->getAssignListSize(static_cast<uint8_t>(layer->getType()), static_cast<uint8_t>(index));
    for (uint32_t entry = 0; entry < count && entry < kMaxPorts; ++entry) {
        const LogicalPort* logical = crosspoint_->getPort(direction, static_cast<uint16_t>(entry + 1));
        PhysicalPort* physical = logical != nullptr ? logical->getPhysicalPort() : nullptr;
        if (physical == nullptr) {
            continue;
        }
        char name[16];
        // The property name is the direction letter and the 1-based port number, so entry 2 gives
        // I3 for a direction whose letter is I.
        std::snprintf(name, sizeof name, "%c%u", directionLetter(direction), entry + 1);
        auto property = std::make_shared<PropertyPortName>(name, physical);
        names_[index][entry] = property;
        addProperty(property);
        if (property->load() != 0) {
            property->setFormatted(physical->getNameTag(), physical->getDisplayName());
        }
    }
}

void NamesLayerNode::setDefaultTag(PortDirection direction, uint32_t index, const char* tag)
{
    PropertyPortName* property = getNameProperty(direction, index);
    if (property == nullptr || tag == nullptr || property->getPort() == nullptr) {
        return;
    }
    // The display name of the value, which the port may hold cut, is the one kept.
    char value[PropertyFormattedText::defaultCapacity] = {};
    property->toString(value, sizeof value);
    std::string text(tag);
    // With value "1;Input 3" and tag "2", the text becomes "2;Input 3". A value without ';'
    // second, such as an empty one, takes the port's display name after the new tag.
    if (std::strlen(value) >= 2 && value[1] == ';') {
        text += value + 1;
    } else {
        text += ";";
        text += property->getPort()->getDisplayName();
    }
    // This goes through the overridden setter, so the text is stored in `ionames` and applied to
    // the port.
    property->setFromString(text.c_str(), static_cast<uint32_t>(text.size()));
}

NamesLayerNode::PropertyPortName* NamesLayerNode::getNameProperty(PortDirection direction,
                                                                  uint32_t index) const
{
    const auto table = static_cast<uint32_t>(direction);
    return table < RoomConfig::directionCount && index < kMaxPorts ? names_[table][index].get() : nullptr;
}

void NamesNode::buildLayerNodes()
{
    // Each existing layer node loses the names of every direction; nothing here fills them again.
    for (uint8_t layer = 0; layer < RoomConfig::layerCount; ++layer) {
        if (NamesLayerNode* node = getLayerNode(layer)) {
            for (uint8_t direction = 0; direction < RoomConfig::directionCount; ++direction) {
                node->clear(static_cast<PortDirection>(direction));
            }
        }
    }
}

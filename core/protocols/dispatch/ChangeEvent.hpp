#pragma once

#include <cstdint>

#include "String/String.hpp"
#include "nodes/ChangeNotificationInterface.hpp"

class Property;
class Qx3Node;

// One change of the tree as the notification formatters see it: a property that changed, was
// added or was removed (node = its owner), or a node that was added or removed (no property).
// Valid only during the formatter call.
class ChangeEvent {
public:
    ChangeEvent(ChangeKind kind, Qx3Node* node, Property* property)
        : kind_(kind), node_(node), property_(property)
    {
    }

    ChangeKind getKind() const { return kind_; }
    bool hasProperty() const { return property_ != nullptr; }
    Qx3Node* getNode() const { return node_; }
    Property* getProperty() const { return property_; }
    // The node's absolute path text, "/A/B".
    String getNodePath() const;
    // "" for node events.
    const char* getPropertyName() const;
    bool isReadOnly() const;
    // The property's text form into buffer (size bytes); the property's result code, or 2
    // for a node event (and an empty text).
    uint32_t getValue(char* buffer, uint32_t size) const;

private:
    ChangeKind kind_;
    Qx3Node* node_;
    Property* property_;
};

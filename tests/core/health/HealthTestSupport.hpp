#pragma once

#include <limits>
#include <string>

#include "nodes/Property.hpp"
#include "nodes/Qx3Node.hpp"

// A reading nobody could take.
inline constexpr float unknown = std::numeric_limits<float>::quiet_NaN();

// The property's text, or "<none>" when the node has no such property.
inline std::string propertyText(Qx3Node& node, const char* name)
{
    Property* property = node.findProperty(name);
    if (property == nullptr) {
        return "<none>";
    }
    char text[Property::textBufferSize];
    property->toString(text, sizeof text);
    return text;
}

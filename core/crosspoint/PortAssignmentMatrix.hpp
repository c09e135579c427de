#pragma once

#include <cstdint>

#include "crosspoint/AdjacencyList.hpp"
#include "crosspoint/PortId.hpp"

// The connections of one destination direction, and the numbered list of that direction's
// ports (vertex index 0 is the first port added).
template <typename T> class PortAssignmentMatrix : public AdjacencyList<T, T> {
public:
    PortAssignmentMatrix(PortDirection direction, uint32_t capacity)
        : AdjacencyList<T, T>(capacity), direction_(direction)
    {
    }

    PortDirection getDirection() const { return direction_; }
    bool addPort(T* port) { return this->addVertex(port); }
    uint16_t size() const { return static_cast<uint16_t>(this->vertexCount()); }
    // Null when the index is not below the size.
    T* at(uint16_t index) const { return index < this->vertexCount() ? this->vertexAt(index) : nullptr; }
    // Removes the port at that index with its incoming edges; false when the index is not
    // below the size. The port itself is not deleted.
    bool removeAt(uint16_t index)
    {
        return index < this->vertexCount() && this->removeVertex(this->vertexAt(index));
    }

private:
    PortDirection direction_;
};

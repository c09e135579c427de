#pragma once

#include "nodes/Qx3Node.hpp"

// One stored preset of a room, named by its node. Loading applies it to the room's crosspoints;
// what a preset holds is the preset's own business.
class PresetNameNode : public Qx3Node {
public:
    explicit PresetNameNode(const char* name) : Qx3Node(name) {}

    virtual void load() {}
};

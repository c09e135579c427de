#pragma once

#include <cstdint>

#include "String/String.hpp"
#include "nodes/Method.hpp"

class Qx3Node;

// A method of a mounted node, standing for the remote method that the node resolves under
// path: its help text and its calls go to the node.
class MountedMethod : public Method {
public:
    // node is not owned.
    MountedMethod(Qx3Node* node, const char* path);

    uint32_t getParameterCount() override { return 1; }
    const char* getDescription() override;
    // The arguments go to the remote method joined by ','.
    Qx3ErrorCode execute(ArgumentList& arguments, char* result, uint32_t resultSize) override;

private:
    Qx3Node* node_;
    String path_;
    String description_;
};

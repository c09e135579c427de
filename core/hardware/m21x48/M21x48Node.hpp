#pragma once

#include <cstdint>
#include <memory>

#include "nodes/Qx3Node.hpp"

class M21x48Driver;
class PropertyBool;

// One chip's node under HSMB: "SwReset" true soft-resets and reconfigures the chip on the next
// poll; it keeps its value, so another reset takes false and then true again. The reset does
// not write the switch configuration again.
class M21x48Node : public Qx3Node {
public:
    // driver is not owned and outlives the node.
    M21x48Node(M21x48Driver* driver, const char* name);
    ~M21x48Node() override;

    // The adapter's 100 ms tick.
    virtual void pollSwReset();

private:
    std::shared_ptr<PropertyBool> swReset_;
    uint8_t lastValue_ = 0;
    M21x48Driver* const driver_;
};

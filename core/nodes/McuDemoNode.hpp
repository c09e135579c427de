#pragma once

#include <cstdint>

#include "nodes/McuNode.hpp"

namespace Mcu {

// "DEMONODE": one property of each kind and one method, as an example of a node class. Not
// built by the daemon.
class DemoNode : public Node {
public:
    DemoNode() = default;

    const char* getName() override;
    const McuPropertyDescriptor* descriptorAt(uint16_t index) override;
    const McuPropertyDescriptor* findDescriptor(const char* name) override;
    uint16_t descriptorCount() override;
    int32_t get(const char* name, void* value, uint32_t size) override;
    // Text and Binary are read-only (10); method upper-cases the first character of its
    // argument in place.
    int32_t set(const char* name, void* value, uint32_t size) override;

private:
    int32_t integer_ = 0;
    float number_ = 0.0f;
    uint8_t flag_ = 0;
};

} // namespace Mcu

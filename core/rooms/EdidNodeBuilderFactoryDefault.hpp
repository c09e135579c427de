#pragma once

#include "rooms/EdidNodeBuilder.hpp"

// Creates an EdidNodeBuilderDefault for every caller.
class EdidNodeBuilderFactoryDefault : public EdidNodeBuilderFactory {
public:
    std::unique_ptr<EdidNodeBuilder> createBuilder() override;
};

/*
 * Each call gives the caller a fresh, separately owned default builder.
 */
#include "rooms/EdidNodeBuilderFactoryDefault.hpp"

#include "rooms/EdidNodeBuilderDefault.hpp"

std::unique_ptr<EdidNodeBuilder> EdidNodeBuilderFactoryDefault::createBuilder()
{
    return std::make_unique<EdidNodeBuilderDefault>();
}

/*
 * Keeps the EDID builder factory in an atomic, so setting and reading it need no lock.
 */
#include "rooms/EdidNode.hpp"

#include <atomic>

namespace {

std::atomic<EdidNodeBuilderFactory*> builderFactory{nullptr};

} // namespace

void EdidNode::setBuilderFactory(EdidNodeBuilderFactory* factory)
{
    builderFactory.store(factory);
}

EdidNodeBuilderFactory* EdidNode::getBuilderFactory()
{
    return builderFactory.load();
}

#pragma once

#include <cstdint>
#include <map>

#include "Lock/Lock.hpp"
#include "nodes/McuNode.hpp"

class Qx3Node;

namespace Mcu {

// Turns a change that a board-side node reports into the change notification of the matching
// property of the translator node presenting it. The map has its own mutex, held only for
// lookups and edits: the property's notify runs without it.
class NodeEventListener {
public:
    // Made on first use and never destroyed, so translator nodes that die during static
    // destruction can still unregister.
    static NodeEventListener& getInstance();

    NodeEventListener() = default;
    virtual ~NodeEventListener() = default;
    NodeEventListener(const NodeEventListener&) = delete;
    NodeEventListener& operator=(const NodeEventListener&) = delete;

    // A second registration for the same node replaces the first.
    void registerTranslator(Qx3Node* translator, Node* node);
    void unregisterTranslator(Node* node);
    // Only while translator is the one registered for node.
    void unregisterTranslator(Node* node, Qx3Node* translator);
    // Nothing for a null descriptor or a node without translator; otherwise notify of the
    // translator's property named like the descriptor, when it has one. index and argument
    // are not used.
    virtual void onPropertyChanged(Node* node, const McuPropertyDescriptor* descriptor, uint16_t index,
                                   uint32_t argument);

private:
    Mutex lock_;
    std::map<Node*, Qx3Node*> translators_; // guarded by lock_
};

} // namespace Mcu

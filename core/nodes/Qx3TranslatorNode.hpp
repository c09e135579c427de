#pragma once

#include <cstdint>
#include <vector>

#include "nodes/McuNode.hpp"
#include "nodes/Qx3Node.hpp"

// Presents one board-side node as a QX3 node: one property or method per descriptor, whose
// value and action live in the board-side node, reached by name through its get and set.
// Registered with Mcu::NodeEventListener, so the node's own changes become change
// notifications. The board-side node is not owned and must outlive this node.
class Qx3TranslatorNode : public Qx3Node {
public:
    class PropertyTextTranslator;
    template <typename P, typename V> class PropertyValueTranslator;
    class PropertyBinaryTranslator;
    class MethodTranslator;

    // Named after the board-side node and attached at once.
    explicit Qx3TranslatorNode(Mcu::Node* node);
    // Attached at once when node is not null.
    Qx3TranslatorNode(const char* name, Mcu::Node* node);
    // Unregisters, removes and deletes every translator.
    ~Qx3TranslatorNode() override;

    // Only when nothing is attached yet: builds the translators and registers.
    void attach(Mcu::Node* node);
    Mcu::Node* getMcuNode() const { return mcuNode_; }

protected:
    // A new translator of the descriptor type (1, 2, 3, 5, 6) bound to the attached node;
    // null for other types. Owned by this node.
    virtual Property* createPropertyTranslator(const char* name, uint32_t type);
    void buildTranslators();

private:
    Mcu::Node* mcuNode_ = nullptr;
    std::vector<Property*> translators_;
    std::vector<Method*> methods_;
};

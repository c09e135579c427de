/*
 * Builds a QX3 node that mirrors one board-side node. attach stores the node once.
 * buildTranslators then walks the node's descriptors and creates one method or property translator
 * for each, adds it to this node and records it in methods_ or translators_. The destructor runs
 * this in reverse: it unregisters first, then removes and deletes each translator this node
 * created.
 */
#include "nodes/Qx3TranslatorNode.hpp"

#include "nodes/McuNodeEventListener.hpp"
#include "nodes/PropertyBool.hpp"
#include "nodes/PropertyFloat.hpp"
#include "nodes/PropertyInteger.hpp"
#include "nodes/Qx3TranslatorProperties.hpp"

Qx3TranslatorNode::Qx3TranslatorNode(Mcu::Node* node) : Qx3Node(Mcu::Node::nameOf(node))
{
    attach(node);
}

// With a null node the translator node stays empty until a later attach supplies one.
Qx3TranslatorNode::Qx3TranslatorNode(const char* name, Mcu::Node* node) : Qx3Node(name)
{
    if (node != nullptr) {
        attach(node);
    }
}

Qx3TranslatorNode::~Qx3TranslatorNode()
{
    // No change report may reach this node once it is going.
    if (mcuNode_ != nullptr) {
        Mcu::NodeEventListener::getInstance().unregisterTranslator(mcuNode_, this);
    }
    // Each entry is removed from the node's collections before it is deleted, so no lookup can
    // reach a deleted translator.
    for (Method* method : methods_) {
        removeMethod(method);
        delete method;
    }
    for (Property* property : translators_) {
        removeProperty(property);
        delete property;
    }
}

void Qx3TranslatorNode::attach(Mcu::Node* node)
{
    // attach works once: a second call, or a null node, leaves the translators and the
    // registration as they are, so translators are never built twice.
    if (mcuNode_ != nullptr || node == nullptr) {
        return;
    }
    mcuNode_ = node;
    buildTranslators();
    // Registration comes after the build, so a change report that arrives once registered finds
    // every property already added.
    Mcu::NodeEventListener::getInstance().registerTranslator(this, node);
}

void Qx3TranslatorNode::buildTranslators()
{
    const uint16_t count = mcuNode_->descriptorCount();
    for (uint16_t i = 0; i < count; ++i) {
        const McuPropertyDescriptor* descriptor = mcuNode_->descriptorAt(i);
        if (descriptor == nullptr) {
            continue;
        }
        // Method descriptors become MethodTranslators, which keep the descriptor's description
        // pointer instead of copying it.
        if (descriptor->type == McuPropertyDescriptor::typeMethod) {
            auto* method = new MethodTranslator(descriptor->name, descriptor->description, mcuNode_);
            methods_.push_back(method);
            addMethod(method);
            continue;
        }
        // Descriptor types that createPropertyTranslator does not know give null and are skipped.
        // The access field only decides read-only.
        if (Property* property = createPropertyTranslator(descriptor->name, descriptor->type)) {
            property->setReadOnly(descriptor->access == McuPropertyDescriptor::accessReadOnly);
            property->setDescription(descriptor->description);
            translators_.push_back(property);
            addProperty(property);
        }
    }
    setDescription(mcuNode_->getDescription());
}

Property* Qx3TranslatorNode::createPropertyTranslator(const char* name, uint32_t type)
{
    switch (type) {
    case McuPropertyDescriptor::typeText:
        return new PropertyTextTranslator(name, mcuNode_);
    case McuPropertyDescriptor::typeInteger:
        return new PropertyValueTranslator<PropertyInteger, int>(name, mcuNode_, 0);
    case McuPropertyDescriptor::typeFloat:
        return new PropertyValueTranslator<PropertyFloat, float>(name, mcuNode_);
    case McuPropertyDescriptor::typeBinary:
        return new PropertyBinaryTranslator(name, mcuNode_);
    case McuPropertyDescriptor::typeBool:
        return new PropertyValueTranslator<PropertyBool, bool>(name, mcuNode_);
    default:
        // Callers skip a null result, so an unknown type adds nothing.
        return nullptr;
    }
}

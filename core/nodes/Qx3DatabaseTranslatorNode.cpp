/*
 * Makes every property translator it creates persistent. createPropertyTranslator wraps each kind
 * in a PropertyDatabaseContainer and records the result in persistent_, under both its Property
 * view and its load/save view. loadAll and saveAll walk that map. handlePropertyChange saves a
 * changed persistent property before passing it on to the base node. setDefault is an empty hook
 * here.
 */
#include "nodes/Qx3DatabaseTranslatorNode.hpp"

#include "nodes/PropertyBool.hpp"
#include "nodes/PropertyFloat.hpp"
#include "nodes/PropertyInteger.hpp"
#include "nodes/Qx3TranslatorProperties.hpp"

namespace {

template <typename T, typename... Extra>
Property* makePersistent(std::map<Property*, PropertyLoadSaveInteface*>& persistent, const char* name,
                         Mcu::Node* node, Extra... extra)
{
    // One object serves as the returned Property and as the stored load/save interface.
    auto* property = new PropertyDatabaseContainer<T>(name, node, extra...);
    persistent[property] = property;
    return property;
}

} // namespace

// Attached only here, once this class's factory is in place: the base constructor would
// build plain translators.
Qx3DatabaseTranslatorNode::Qx3DatabaseTranslatorNode(Mcu::Node* node)
    : Qx3TranslatorNode(Mcu::Node::nameOf(node), nullptr)
{
    attach(node);
}

Qx3DatabaseTranslatorNode::Qx3DatabaseTranslatorNode(const char* name, Mcu::Node* node)
    : Qx3TranslatorNode(name, nullptr)
{
    attach(node);
}

void Qx3DatabaseTranslatorNode::loadAll()
{
    for (const auto& [property, store] : persistent_) {
        // Only notExists leads to a default and a save; any other load result leaves the property
        // and its stored row as they are.
        if (store->load() == Qx3Error::notExists) {
            setDefault(property);
            store->save();
        }
    }
}

void Qx3DatabaseTranslatorNode::saveAll()
{
    for (const auto& [property, store] : persistent_) {
        // Every property is reset and saved whatever is stored, overwriting the stored row.
        setDefault(property);
        store->save();
    }
}

void Qx3DatabaseTranslatorNode::handlePropertyChange(Property* property)
{
    const auto found = persistent_.find(property);
    if (found != persistent_.end()) {
        found->second->save();
    }
    Qx3TranslatorNode::handlePropertyChange(property);
}

Property* Qx3DatabaseTranslatorNode::createPropertyTranslator(const char* name, uint32_t type)
{
    Mcu::Node* node = getMcuNode();
    switch (type) {
    case McuPropertyDescriptor::typeText:
        return makePersistent<PropertyTextTranslator>(persistent_, name, node);
    case McuPropertyDescriptor::typeInteger:
        // Only the integer translator gets the extra argument 0, passed on to the container's
        // constructor.
        return makePersistent<PropertyValueTranslator<PropertyInteger, int>>(persistent_, name, node, 0);
    case McuPropertyDescriptor::typeFloat:
        return makePersistent<PropertyValueTranslator<PropertyFloat, float>>(persistent_, name, node);
    case McuPropertyDescriptor::typeBinary:
        return makePersistent<PropertyBinaryTranslator>(persistent_, name, node);
    case McuPropertyDescriptor::typeBool:
        return makePersistent<PropertyValueTranslator<PropertyBool, bool>>(persistent_, name, node);
    default:
        // Unknown kinds get no translator.
        return nullptr;
    }
}

void Qx3DatabaseTranslatorNode::setDefault(Property*)
{
}

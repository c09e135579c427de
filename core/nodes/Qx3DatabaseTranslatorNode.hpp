#pragma once

#include <map>

#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/Qx3TranslatorNode.hpp"

// A translator node whose properties are stored settings: loaded from the settings database
// into the board-side node at start (loadAll) and saved whenever they change, keyed by this
// node's path and the property name.
class Qx3DatabaseTranslatorNode : public Qx3TranslatorNode {
public:
    // Named after node and attached at once, with persistent translators.
    explicit Qx3DatabaseTranslatorNode(Mcu::Node* node);
    // Attached at once when node is not null; the usual form attaches later.
    Qx3DatabaseTranslatorNode(const char* name, Mcu::Node* node);
    ~Qx3DatabaseTranslatorNode() override = default;

    // Loads every stored value; a property with nothing stored gets setDefault, then is saved.
    void loadAll();
    // setDefault and save for every property: back to factory defaults.
    void saveAll();
    // Saves a persistent property, then the base hook.
    void handlePropertyChange(Property* property) override;

protected:
    Property* createPropertyTranslator(const char* name, uint32_t type) override;
    // Runs before a property's current value is saved as its default; subclasses put their
    // default into the board-side node.
    virtual void setDefault(Property* property);

private:
    // Written only while the translators are built, read afterwards.
    std::map<Property*, PropertyLoadSaveInteface*> persistent_;
};

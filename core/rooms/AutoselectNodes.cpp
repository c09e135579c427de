/*
 * Provides the property nodes of the AUTOSELECT tree: each output node holds a Policy property,
 * and each input node holds Included and Priority. Each property's setValue first lets its base
 * class check and store the value, and only on success passes it to the engine, addressed by the
 * numbers read from the node names. The constructors add the properties to their node and the
 * destructors remove them.
 */
#include "rooms/AutoselectNodes.hpp"

#include <cstdlib>

#include "rooms/AutoselectEngine.hpp"

namespace EzrAutoselect {

namespace {

// The entry values are the engine's Policy values, so the numeric value goes straight to
// setPolicy; the count 3 given to PropertyEnum below must match this table.
const PropertyEnum::Entry policies[] = {
    {AutoselectEngine::Off, "Off"},
    {AutoselectEngine::LastDetect, "Last detect"},
    {AutoselectEngine::FirstDetect, "First detect"},
};

} // namespace

uint32_t nodeNumber(const Qx3Node* node)
{
    const char* name = node != nullptr ? node->getName() : nullptr;
    if (name == nullptr || name[0] == '\0') {
        return 0;
    }
    // Skips the one-letter prefix: "O12" gives 12 and "I3" gives 3. A name without digits after
    // that letter gives 0, which the engine ignores as out of range.
    return static_cast<uint32_t>(std::strtoul(name + 1, nullptr, 10));
}

AutoselectOutputNode::PropertyAutoselectPolicy::PropertyAutoselectPolicy(AutoselectEngine& engine)
    : PropertyEnum("Policy", policies, 3), engine_(engine)
{
}

Qx3ErrorCode AutoselectOutputNode::PropertyAutoselectPolicy::setValue(const char* text)
{
    const Qx3ErrorCode result = PropertyEnum::setValue(text);
    if (result == Qx3Error::success) {
        // The owner is the output node; a null owner gives number 0, which setPolicy ignores.
        engine_.setPolicy(nodeNumber(getOwner()), getNumericValue());
    }
    return result;
}

AutoselectOutputNode::AutoselectOutputNode(const char* name, AutoselectEngine& engine)
    : Qx3Node(name), policy_(std::make_shared<PropertyDatabaseContainer<PropertyAutoselectPolicy>>(engine))
{
    policy_->setDescription("[Off|Last detect|First detect]");
    addProperty(policy_);
}

AutoselectOutputNode::~AutoselectOutputNode()
{
    removeProperty(policy_);
}

AutoselectInputNode::PropertyAutoselectIncluded::PropertyAutoselectIncluded(AutoselectEngine& engine)
    : PropertyBool("Included"), engine_(engine)
{
}

Qx3ErrorCode AutoselectInputNode::PropertyAutoselectIncluded::setValue(bool value)
{
    const Qx3ErrorCode result = PropertyBool::setValue(value);
    const Qx3Node* owner = getOwner();
    if (result == Qx3Error::success && owner != nullptr) {
        // The owner's parent is the output node and the owner the input node, so the value under
        // O2/I5 goes to output 2, input 5.
        engine_.setIncluded(nodeNumber(owner->getParent()), nodeNumber(owner), value);
    }
    return result;
}

AutoselectInputNode::PropertyAutoselectPriority::PropertyAutoselectPriority(AutoselectEngine& engine)
    : PropertyLimitedInteger("Priority", 1, 100), engine_(engine)
{
}

Qx3ErrorCode AutoselectInputNode::PropertyAutoselectPriority::setValue(int32_t value)
{
    const Qx3ErrorCode result = PropertyLimitedInteger::setValue(value);
    const Qx3Node* owner = getOwner();
    if (result == Qx3Error::success && owner != nullptr) {
        // On success the base class has kept the value within 1 to 100, so it fits uint8_t
        // unchanged.
        engine_.setPriority(nodeNumber(owner->getParent()), nodeNumber(owner), static_cast<uint8_t>(value));
    }
    return result;
}

AutoselectInputNode::AutoselectInputNode(const char* name, AutoselectEngine& engine)
    : Qx3Node(name),
      included_(std::make_shared<PropertyDatabaseContainer<PropertyAutoselectIncluded>>(engine)),
      priority_(std::make_shared<PropertyDatabaseContainer<PropertyAutoselectPriority>>(engine))
{
    included_->setDescription("[true | false] This input port is included in autoselect logic.");
    priority_->setDescription("[[1-100]] Priority of port (1 - the highest, 100 - the lowest)");
    addProperty(included_);
    addProperty(priority_);
}

AutoselectInputNode::~AutoselectInputNode()
{
    removeProperty(included_);
    removeProperty(priority_);
}

} // namespace EzrAutoselect

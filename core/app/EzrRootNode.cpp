/*
 * Builds the tree's root node. The constructor adds a read-only manufacturer text.
 * addIdentityProperties later adds up to three read-only links to the UID node's identity
 * properties. Those links are kept in identity_, where a non-null slot marks a link that was
 * added. removeIdentityProperties, also called by the destructor before the manufacturer property
 * goes, takes them out again.
 */
#include "app/EzrRootNode.hpp"

#include "nodes/PropertyText.hpp"
#include "nodes/SymlinkProperty.hpp"

namespace {

// The root shows the identity; it never writes it, whatever the UID node allows.
class ReadOnlyLink : public SymlinkProperty {
public:
    using SymlinkProperty::SymlinkProperty;
    // Both overrides are needed: the link answers read-only and refuses a write even when the
    // property it follows would accept one.
    bool isReadOnly() override { return true; }
    Qx3ErrorCode setFromString(const char*, uint32_t) override { return Qx3Error::accessDenied; }
};

} // namespace

EzrRootNode::EzrRootNode()
    : Qx3Node(""), manufacturer_(std::make_shared<PropertyText>("ManufacturerName", manufacturerName, 64))
{
    manufacturer_->setReadOnly(true);
    addProperty(manufacturer_);
}

EzrRootNode::~EzrRootNode()
{
    removeIdentityProperties();
    removeProperty(manufacturer_);
}

void EzrRootNode::removeIdentityProperties()
{
    for (auto& link : identity_) {
        if (link) {
            removeProperty(link);
            // Clearing the slot lets a later addIdentityProperties see all three empty and add the
            // links anew.
            link.reset();
        }
    }
}

int EzrRootNode::addIdentityProperties(Qx3Node* uidNode)
{
    static constexpr struct {
        const char* source;
        const char* name;
    } links[] = {{"ProductName", "ProductName"},
                 {"ProductPartNumber", "PartNumber"},
                 {"ProductSerialNumber", "SerialNumber"}};
    // Any filled slot means an earlier call added links, so a second call returns -1 and changes
    // nothing, even when the first call skipped a missing source.
    if (uidNode == nullptr || identity_[0] || identity_[1] || identity_[2]) {
        return -1;
    }
    int result = 0;
    // links[i] fills identity_[i]. A missing source leaves its slot null and the others are still
    // added: without ProductPartNumber the result is -1, yet ProductName and SerialNumber exist.
    for (size_t i = 0; i < std::size(links); ++i) {
        std::shared_ptr<Property> source = uidNode->getProperty(links[i].source);
        if (!source) {
            result = -1;
            continue;
        }
        identity_[i] = std::make_shared<ReadOnlyLink>(links[i].name, source);
        addProperty(identity_[i]);
    }
    return result;
}

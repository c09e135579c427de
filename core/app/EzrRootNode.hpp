#pragma once

#include <memory>

#include "nodes/Qx3Node.hpp"

class PropertyText;
class SymlinkProperty;

// The root of the tree ("/"): the maker's name, and once the identity record is read the
// product's name, part number and serial number as links to the UID node's properties.
class EzrRootNode : public Qx3Node {
public:
    static constexpr const char* manufacturerName = "Corvantis Visual Engineering";

    EzrRootNode();
    ~EzrRootNode() override;

    // Adds ProductName, PartNumber and SerialNumber, read-only, following the UID node's
    // ProductName, ProductPartNumber and ProductSerialNumber. Once; a missing source is
    // skipped. -1 when one was missing.
    int addIdentityProperties(Qx3Node* uidNode);
    // Drops the links before the UID node goes: its properties do not outlive it.
    void removeIdentityProperties();

private:
    std::shared_ptr<SymlinkProperty> identity_[3];
    std::shared_ptr<PropertyText> manufacturer_;
};

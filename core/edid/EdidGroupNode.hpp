#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "edid/EdidDetailNode.hpp"
#include "edid/EdidId.hpp"
#include "edid/EdidStorageInterfaces.hpp"
#include "nodes/PropertyInteger.hpp"
#include "nodes/Qx3Node.hpp"

class EdidManagement;

// One slot group under EDID ("F", "D", "U", "E") with a slot node per slot: every slot of D, U
// and E, and only the factory slots that hold a valid EDID. It follows its storage as one of
// its write callbacks.
class EdidGroupNode : public Qx3Node, public EdidStorageWriteCallbackInterface {
public:
    // management: for the user group only (its slot nodes' methods).
    EdidGroupNode(EdidType type, EdidStorageReadInterface& storage, EdidManagement* management);
    ~EdidGroupNode() override;

    // Refreshes the slot node of index, where there is one.
    void onEdidWritten(EdidStorageWriteInterface& storage, uint32_t index) override;
    // Every slot node again (after the storage was reloaded without callbacks).
    void refreshAll();

    // Null where the group has no node for the slot.
    EdidDetailNode* slotNode(uint32_t index) const;
    uint32_t slotCount() const { return static_cast<uint32_t>(slots_.size()); }

private:
    std::shared_ptr<PropertyInteger> edidCount_;
    std::vector<std::shared_ptr<EdidDetailNode>> slots_;
};

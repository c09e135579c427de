/*
 * Builds one child node per storage slot at construction and keeps them in slots_ by slot index,
 * with null entries for factory slots without a valid EDID. EdidCount reports how many children
 * were made, not the storage size. Write callbacks and refreshAll forward to the children's
 * refresh, and the destructor detaches each child.
 */
#include "edid/EdidGroupNode.hpp"

EdidGroupNode::EdidGroupNode(EdidType type, EdidStorageReadInterface& storage, EdidManagement* management)
    : Qx3Node(edidTypeName(type)), edidCount_(std::make_shared<PropertyInteger>("EdidCount", 0))
{
    edidCount_->setReadOnly(true);
    edidCount_->setDescription("[<count_of_edids>] Count of EDIDs in this group");
    addProperty(edidCount_);
    const uint32_t count = storage.count();
    // Sized for every slot so that a slot index can index the vector directly, even where entries
    // stay null.
    slots_.resize(count);
    int32_t made = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (type == EdidTypeFactory) {
            EdidHandle* edid = storage.get(i);
            if (edid == nullptr || !edidIsValid(*edid)) {
                continue;
            }
        }
        slots_[i] =
            std::make_shared<EdidDetailNode>(type, i, storage, type == EdidTypeUser ? management : nullptr);
        addChild(slots_[i]);
        ++made;
    }
    edidCount_->setValue(made);
}

EdidGroupNode::~EdidGroupNode()
{
    for (const std::shared_ptr<EdidDetailNode>& slot : slots_) {
        if (slot) {
            removeChild(slot);
        }
    }
}

void EdidGroupNode::onEdidWritten(EdidStorageWriteInterface&, uint32_t index)
{
    if (EdidDetailNode* node = slotNode(index)) {
        node->refresh();
    }
}

void EdidGroupNode::refreshAll()
{
    for (const std::shared_ptr<EdidDetailNode>& slot : slots_) {
        if (slot) {
            slot->refresh();
        }
    }
}

EdidDetailNode* EdidGroupNode::slotNode(uint32_t index) const
{
    return index < slots_.size() ? slots_[index].get() : nullptr;
}

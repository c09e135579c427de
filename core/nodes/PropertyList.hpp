#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "nodes/Property.hpp"

// A fixed number of short text items, shown as one text with ";" after every item
// ("a;;b;" for a, an empty item and b). Assignment lists, EDID status per port, presets.
class PropertyList : public Property {
public:
    // Written after every item; one constant for every list.
    static const char* const separator;

    // Gets (item, size of item with its terminator, offset of the item in the list's buffer);
    // false refuses the whole text.
    using ItemValidator = std::function<bool(char* item, uint32_t size, uint32_t offset)>;

    PropertyList(const char* name, uint32_t itemCount, uint8_t itemLength);

    // -1 for a bad index or a text longer than the item length. Notifies on a change, or,
    // between beginUpdate and endUpdate, marks the list changed. The validator is not asked.
    int setItem(uint32_t index, const char* text);
    // Writes the item and its terminator; size is the buffer's size and must hold the longest
    // item (item length + 1), else -1. Also -1 for a null buffer or a bad index.
    int getItem(uint32_t index, char* buffer, uint32_t size);
    // All items empty again; no notification.
    void setItemCount(uint32_t count);
    uint32_t getItemCount();
    uint32_t getItemLength() const { return itemLength_; }
    // A resizable list takes a text with another number of items and changes its count.
    void setResizable(bool resizable);
    void setItemValidator(ItemValidator validator);
    // Item changes between the two notify once, at endUpdate.
    void beginUpdate();
    void endUpdate();

    // The text must be empty or end with ";". Nothing is stored unless every item is valid
    // and fits, and the count matches (or the list is resizable). Notifies once.
    Qx3ErrorCode setFromString(const char* text, uint32_t length) override;
    // 4 for a null buffer; 10 when the whole text exceeds the 2047 characters of the protocol
    // buffers; otherwise the text cut to size - 1 characters.
    Qx3ErrorCode toString(char* buffer, uint32_t size) override;

private:
    char* item(uint32_t index) { return items_.data() + index * (itemLength_ + 1); }

    // All guarded by lock_.
    std::vector<char> items_;
    uint32_t itemCount_;
    uint32_t itemLength_;
    bool resizable_ = false;
    bool updating_ = false;
    bool dirty_ = false;
    ItemValidator validator_;
};

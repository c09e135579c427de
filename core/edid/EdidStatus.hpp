#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "edid/EdidId.hpp"
#include "nodes/Property.hpp"

// Which slot every video input emulates, in input order: "F48;F48;U3;D1". Entries are guarded
// by the property's own lock. Read-only to clients; the database load is its only text input.
class EdidStatus : public Property {
public:
    EdidStatus(uint32_t inputCount, EdidId defaultId);

    uint32_t count() const { return static_cast<uint32_t>(entries_.size()); }
    // Nothing for an input outside the list.
    void setEntry(uint32_t input, EdidType type, uint32_t index);
    void setEntryAndNotify(uint32_t input, EdidType type, uint32_t index);
    // Leaves the outputs as they were for an input outside the list.
    void getEntry(uint32_t input, EdidType& type, uint32_t& index);
    // Every entry back to the default, without notification.
    void setAllDefault();

    // A stored text, read up to length characters: one "%c%u" per input, ";" between them.
    // 4 for an empty text, an unreadable id or a missing ";" before the last input; the entries
    // read before the failure keep their values and the rest return to the default, and the
    // refused text is kept for the caller's log. A factory number above 161 reads as the default.
    // More entries than inputs: the rest is ignored. No notification.
    Qx3ErrorCode setFromString(const char* text, uint32_t length) override;
    // The buffer is left untouched without entries; 10 when the text does not fit.
    Qx3ErrorCode toString(char* buffer, uint32_t size) override;

    // The last text setFromString refused (cut to 2047 characters); empty when none.
    std::string refusedText();

private:
    EdidId default_;
    std::vector<EdidId> entries_; // guarded by lock_; the count is fixed
    std::string refused_;         // guarded by lock_
};

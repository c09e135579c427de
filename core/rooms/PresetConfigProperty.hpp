#pragma once

#include <cstdint>
#include <string>

#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/PropertyList.hpp"

// One text of a preset layer ("u;m;u;" or "mI2;uI1;u0;"): a resizable list, so a text with
// another item count is taken and refused only when the preset is applied. Whole texts must fit
// the 2048-byte protocol and database buffers.
class PresetConfigProperty : public PropertyList {
public:
    PresetConfigProperty(const char* name, uint32_t itemCount, uint8_t itemLength);

    // 4 for a text of 2048 bytes or more, else the list's rules.
    Qx3ErrorCode setFromString(const char* text, uint32_t length) override;
};

// A preset text kept in the settings database. Unlike the plain container it remembers whether
// the save of its last change worked, so that a preset save or copy can fail when its rows were
// not written.
class PresetText : public PropertyDatabaseContainer<PresetConfigProperty> {
public:
    PresetText(const char* name, uint32_t itemCount, uint8_t itemLength);

    void notify() override;
    // The list's result; 10 when the text was taken but its save failed.
    Qx3ErrorCode store(const char* text);
    // The whole text, "" when it cannot be read.
    std::string text();
    // The property's own lock: a recording takes it before its transaction, as a client's SET
    // takes it before the database.
    RecursiveMutex& getLock() { return lock_; }

private:
    Qx3ErrorCode lastSave_ = 0;
};

#pragma once

#include <cstdint>
#include <memory>

#include "nodes/Property.hpp"

// Free text in a buffer of fixed capacity; longer text is cut, never refused.
class PropertyText : public Property {
public:
    // initial may be null; the value holds at most maxLength characters.
    PropertyText(const char* name, const char* initial, int32_t maxLength);

    // Replaces the buffer with one for maxLength characters, keeping what fits; no notification.
    void setCapacity(uint32_t maxLength);

    Qx3ErrorCode setFromString(const char* text, uint32_t length) override;
    Qx3ErrorCode toString(char* buffer, uint32_t size) override;
    bool isText() override;

    // Stores text cut to the capacity and notifies when the whole given text differs from the
    // value (so a cut text notifies again every time).
    virtual Qx3ErrorCode setValue(const char* text);
    // Copies the value cut to size - 1 characters; 10 when size is 0.
    virtual Qx3ErrorCode getValue(char* buffer, uint32_t size);

protected:
    // The whole text form (value) under the lock; for the kinds' own use.
    Qx3ErrorCode storeText(const char* text, bool always);

private:
    std::unique_ptr<char[]> value_;
    uint32_t capacity_; // buffer bytes, terminator included
};

// Text that notifies on every set, also when it did not change.
class PropertyStream : public PropertyText {
public:
    PropertyStream(const char* name, const char* initial, int32_t maxLength)
        : PropertyText(name, initial, maxLength)
    {
    }

    Qx3ErrorCode setValue(const char* text) override;
};

// Text that is always one entry of a constant table. Input is matched ignoring case; the
// stored and printed text is the table's own.
class PropertyEnum : public PropertyText {
public:
    struct Entry {
        int32_t value;
        const char* text;
    };

    // The table is not copied and must outlive the property. The first entry is the start value.
    PropertyEnum(const char* name, const Entry* table, uint32_t count);

    // 4 when no entry has that text.
    Qx3ErrorCode setValue(const char* text) override;
    // 4 when no entry has that value.
    Qx3ErrorCode setNumericValue(int32_t value);
    int32_t getNumericValue();
    // The value of the entry with that text (ignoring case), else fallback.
    int32_t findValue(const char* text, int32_t fallback) const;

private:
    static int32_t longestText(const Entry* table, uint32_t count);
    Qx3ErrorCode select(const Entry& entry);

    const Entry* table_;
    uint32_t count_;
    int32_t current_;
};

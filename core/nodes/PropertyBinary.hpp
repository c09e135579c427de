#pragma once

#include <cstdint>
#include <memory>

#include "nodes/Property.hpp"

// A byte array shown as upper-case hexadecimal text, two digits per byte (EDIDs, board data).
class PropertyBinary : public Property {
public:
    // Longest value the text form carries.
    static constexpr uint32_t maxTextBytes = 2048;

    explicit PropertyBinary(const char* name) : Property(name) {}

    // Reads at most length characters, stopping early at a NUL. Odd length or a character that
    // is not a hexadecimal digit: 4; more than maxTextBytes bytes: 10.
    Qx3ErrorCode setFromString(const char* text, uint32_t length) override;
    // Refuses with 10, writing an empty text, when the hexadecimal form and its terminator do
    // not fit size: a value above 1023 bytes does not fit the 2048-byte protocol buffers.
    Qx3ErrorCode toString(char* buffer, uint32_t size) override;

    // Notifies unless the bytes equal the stored ones. A property that never held a value
    // differs from every value except an empty one given with a null pointer.
    virtual Qx3ErrorCode setValue(const void* data, uint32_t length);
    // length: in, the buffer size; out, the bytes copied (at most the stored length).
    virtual Qx3ErrorCode getValue(void* buffer, uint32_t& length);

private:
    std::unique_ptr<uint8_t[]> data_; // null until a value is set; guarded by lock_
    uint32_t length_ = 0;
};

/*
 * Implements the DEMONODE example: a table of six descriptors, one for each value type plus a
 * method, backed by three member fields and two fixed values. Index and name lookups go through
 * the shared table helpers. get and set find the descriptor by name and hand unknown names to the
 * base node. They then check the caller's memory against needed() and copy the value in or out,
 * choosing the case by comparing descriptor addresses.
 */
#include "nodes/McuDemoNode.hpp"

#include <cctype>
#include <cstring>

namespace Mcu {

namespace {

using D = McuPropertyDescriptor;

const D text{D::typeText, D::accessReadOnly, "Text", "Manual Text"};
const D integer{D::typeInteger, D::accessReadWrite, "Int", "Manual Int"};
const D number{D::typeFloat, D::accessReadWrite, "Float", "Manual Float"};
const D binary{D::typeBinary, D::accessReadOnly, "Binary", "Manual Binary"};
const D flag{D::typeBool, D::accessReadWrite, "Bool", "Manual Bool"};
const D method{D::typeMethod, D::accessMethod, "method", "Manual Method"};

// The order fixes the indices descriptorAt hands out: Text is 0 and method is 5.
const D* const table[] = {&text, &integer, &number, &binary, &flag, &method};
// Six entries, taken from the array size so the count follows any entry added to the table.
constexpr uint16_t tableCount = sizeof table / sizeof table[0];

constexpr int32_t internalError = 10;
constexpr uint8_t binaryLength = 8;

// The bytes each value needs in the caller's memory.
uint32_t needed(const D* descriptor)
{
    // Descriptors are compared by address, so only these six objects match; another descriptor
    // with equal fields would not.
    if (descriptor == &text) {
        // This size includes the terminator: 10 bytes for the nine characters.
        return sizeof "TextValue";
    }
    if (descriptor == &integer) {
        return sizeof(int32_t);
    }
    if (descriptor == &number) {
        return sizeof(float);
    }
    if (descriptor == &binary) {
        // Two length bytes and eight data bytes, 10 in all.
        return 2 + binaryLength;
    }
    // Bool and the method need one byte: the flag, or the first argument character.
    return 1;
}

} // namespace

const char* DemoNode::getName()
{
    return "DEMONODE";
}

const McuPropertyDescriptor* DemoNode::descriptorAt(uint16_t index)
{
    return descriptorInTable(table, tableCount, index);
}

const McuPropertyDescriptor* DemoNode::findDescriptor(const char* name)
{
    return findInTable(table, tableCount, name);
}

uint16_t DemoNode::descriptorCount()
{
    return tableCount;
}

int32_t DemoNode::get(const char* name, void* value, uint32_t size)
{
    const D* descriptor = findDescriptor(name);
    if (descriptor == nullptr) {
        return Node::get(name, value, size);
    }
    // Methods run only through set; a read of one gets 10.
    if (descriptor == &method) {
        return internalError;
    }
    // This check comes before any copy, so a short buffer gets 10 and is left untouched; for
    // example, an Int read with size 3 fails.
    if (value == nullptr || size < needed(descriptor)) {
        return internalError;
    }
    if (descriptor == &text) {
        std::memcpy(value, "TextValue", sizeof "TextValue");
    } else if (descriptor == &integer) {
        std::memcpy(value, &integer_, sizeof integer_);
    } else if (descriptor == &number) {
        std::memcpy(value, &number_, sizeof number_);
    } else if (descriptor == &binary) {
        auto* bytes = static_cast<uint8_t*>(value);
        // Length 8 goes in as a 16-bit value, low byte first. The data bytes that follow are 0
        // through 7.
        bytes[0] = binaryLength; // low byte first
        bytes[1] = 0;
        for (uint8_t i = 0; i < binaryLength; ++i) {
            bytes[2 + i] = i;
        }
    } else {
        *static_cast<uint8_t*>(value) = flag_;
    }
    return 0;
}

int32_t DemoNode::set(const char* name, void* value, uint32_t size)
{
    const D* descriptor = findDescriptor(name);
    if (descriptor == nullptr) {
        return Node::set(name, value, size);
    }
    // Read-only descriptors are refused with 10 before the buffer is checked.
    if (descriptor == &text || descriptor == &binary) {
        return internalError;
    }
    if (value == nullptr || size < needed(descriptor)) {
        return internalError;
    }
    if (descriptor == &integer) {
        std::memcpy(&integer_, value, sizeof integer_);
    } else if (descriptor == &number) {
        std::memcpy(&number_, value, sizeof number_);
    } else if (descriptor == &flag) {
        // Any nonzero byte is stored as 1, so get only ever returns 0 or 1.
        flag_ = *static_cast<const uint8_t*>(value) != 0 ? 1 : 0;
    } else {
        // For the method, needed() guarantees only one byte, so only argument[0] is changed; for
        // example, "abc" becomes "Abc" in place.
        auto* argument = static_cast<char*>(value);
        // The cast to unsigned char comes first because toupper is undefined for negative values
        // other than EOF.
        argument[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(argument[0])));
    }
    return 0;
}

} // namespace Mcu

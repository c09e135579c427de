/*
 * Implements the translator kinds. Each forwards get or set under its own name to the board-side
 * node and casts the node's integer result to a QX3 error code. The text and binary translators
 * hold the property's lock around the node call. Binary values and method calls go through a fixed
 * area of Mcu::Node::valueAreaSize bytes. Only a zero result from a set notifies.
 */
#include "nodes/Qx3TranslatorProperties.hpp"

#include <cstring>

#include "Lock/ScopedLock.hpp"

namespace {

// The QX3 text limit of translated texts.
constexpr int32_t textLength = 64;

} // namespace

Qx3TranslatorNode::PropertyTextTranslator::PropertyTextTranslator(const char* name, Mcu::Node* node)
    : PropertyText(name, nullptr, textLength), node_(node)
{
}

Qx3ErrorCode Qx3TranslatorNode::PropertyTextTranslator::setValue(const char* text)
{
    // A null text is refused before the lock is taken.
    if (text == nullptr) {
        return Qx3Error::invalidValue;
    }
    // The length handed to the node counts the terminator. For example, "on" is sent as 3 bytes.
    ScopedLock guard(lock_);
    // The node only reads a text value; set takes writable memory because methods answer in it.
    const int32_t result =
        node_->set(getName(), const_cast<char*>(text), static_cast<uint32_t>(std::strlen(text) + 1));
    if (result == 0) {
        notify();
    }
    return static_cast<Qx3ErrorCode>(result);
}

Qx3ErrorCode Qx3TranslatorNode::PropertyTextTranslator::getValue(char* buffer, uint32_t size)
{
    // A size of 0 would make buffer[size - 1] index before the buffer, so it is refused here.
    if (buffer == nullptr || size == 0) {
        return Qx3Error::internalError;
    }
    ScopedLock guard(lock_);
    // Clearing the first byte makes a node that writes nothing read as "".
    buffer[0] = '\0';
    const int32_t result = node_->get(getName(), buffer, size);
    // Termination is forced in the last byte. If size is 8 and the node fills all 8 bytes, 7
    // characters remain.
    buffer[size - 1] = '\0';
    return static_cast<Qx3ErrorCode>(result);
}

Qx3TranslatorNode::PropertyBinaryTranslator::PropertyBinaryTranslator(const char* name, Mcu::Node* node)
    : PropertyBinary(name), node_(node)
{
}

Qx3ErrorCode Qx3TranslatorNode::PropertyBinaryTranslator::setValue(const void* data, uint32_t length)
{
    // Null data is accepted only with length 0. Both checks run before locking.
    if (length > Mcu::Node::maxBinaryLength || (data == nullptr && length > 0)) {
        return Qx3Error::invalidValue;
    }
    ScopedLock guard(lock_);
    // The area is zeroed, so the bytes after the value are 0, and the whole area is always sent.
    uint8_t area[Mcu::Node::valueAreaSize] = {};
    // The length goes low byte first. For example, 300 (0x012C) is stored as 0x2C, 0x01.
    area[0] = static_cast<uint8_t>(length & 0xFF);
    area[1] = static_cast<uint8_t>(length >> 8);
    if (length > 0) {
        std::memcpy(area + 2, data, length);
    }
    const int32_t result = node_->set(getName(), area, sizeof area);
    if (result == 0) {
        notify();
    }
    return static_cast<Qx3ErrorCode>(result);
}

Qx3ErrorCode Qx3TranslatorNode::PropertyBinaryTranslator::getValue(void* buffer, uint32_t& length)
{
    ScopedLock guard(lock_);
    uint8_t area[Mcu::Node::valueAreaSize] = {};
    // The area starts zeroed, so a node that writes nothing decodes as length 0.
    const int32_t result = node_->get(getName(), area, sizeof area);
    const uint32_t stored = static_cast<uint32_t>(area[0]) | (static_cast<uint32_t>(area[1]) << 8);
    if (stored > Mcu::Node::maxBinaryLength) {
        length = 0;
        return Qx3Error::internalError;
    }
    // On entry, length is the caller's capacity. On return, it is the number of bytes copied. With
    // capacity 10 and 4 stored bytes, 4 are copied; with capacity 2, only 2 are copied.
    if (stored < length) {
        length = stored;
    }
    // A null buffer reports length 0.
    if (buffer != nullptr && length > 0) {
        std::memcpy(buffer, area + 2, length);
    } else {
        length = 0;
    }
    return static_cast<Qx3ErrorCode>(result);
}

Qx3TranslatorNode::MethodTranslator::MethodTranslator(const char* name, const char* description,
                                                      Mcu::Node* node)
    : Method(name), node_(node), description_(description)
{
}

uint32_t Qx3TranslatorNode::MethodTranslator::getParameterCount()
{
    // The method always takes exactly one parameter: the argument text.
    return 1;
}

const char* Qx3TranslatorNode::MethodTranslator::getDescription()
{
    return description_ != nullptr ? description_ : "";
}

Qx3ErrorCode Qx3TranslatorNode::MethodTranslator::execute(ArgumentList& arguments, char* result,
                                                          uint32_t resultSize)
{
    char area[Mcu::Node::valueAreaSize] = {};
    // Without an argument the node receives an all-zero area.
    if (const char* argument = arguments.at(0)) {
        copyBounded(area, sizeof area, argument);
    }
    // Methods run through set, and the node writes its answer back into the same area.
    const int32_t code = node_->set(getName(), area, sizeof area);
    if (result != nullptr && resultSize > 0) {
        // The area may come back full without a terminator; the answer is always terminated.
        const size_t length = strnlen(area, sizeof area);
        // With a resultSize of 5 and an 8-character answer, 4 characters are copied, followed by
        // the terminator.
        const size_t copied = length < resultSize - 1 ? length : resultSize - 1;
        std::memcpy(result, area, copied);
        result[copied] = '\0';
    }
    return static_cast<Qx3ErrorCode>(code);
}

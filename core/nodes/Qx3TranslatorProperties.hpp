#pragma once

#include <cstdint>
#include <type_traits>

#include "nodes/McuNode.hpp"
#include "nodes/Method.hpp"
#include "nodes/PropertyBinary.hpp"
#include "nodes/PropertyText.hpp"
#include "nodes/Qx3TranslatorNode.hpp"

// The translator kinds: each holds the board-side node (not owned) and uses its own name as
// the value's name there. Results are the board-side node's (0 success); every accepted set
// notifies, also when the value did not change.

// A text; the QX3 text rules are PropertyText's (64 characters), the value is the node's.
class Qx3TranslatorNode::PropertyTextTranslator : public PropertyText {
public:
    PropertyTextTranslator(const char* name, Mcu::Node* node);

    // Under the property's lock.
    Qx3ErrorCode setValue(const char* text) override;
    // The node writes into buffer under the property's lock, told its size.
    Qx3ErrorCode getValue(char* buffer, uint32_t size) override;

private:
    Mcu::Node* node_;
};

// A number or bool: P is PropertyInteger, PropertyFloat or PropertyBool. No lock is taken: the
// node guards values it changes on other threads.
template <typename P, typename V> class Qx3TranslatorNode::PropertyValueTranslator : public P {
public:
    template <typename... Extra>
    PropertyValueTranslator(const char* name, Mcu::Node* node, Extra... extra)
        : P(name, extra...), node_(node)
    {
    }

    Qx3ErrorCode getValue(V& value) override
    {
        if constexpr (std::is_same_v<V, bool>) {
            // A bool travels as one byte that may hold any value.
            uint8_t byte = 0;
            const int32_t result = node_->get(this->getName(), &byte, sizeof byte);
            value = byte != 0;
            return static_cast<Qx3ErrorCode>(result);
        } else {
            return static_cast<Qx3ErrorCode>(node_->get(this->getName(), &value, sizeof value));
        }
    }

    Qx3ErrorCode setValue(V value) override
    {
        int32_t result = 0;
        if constexpr (std::is_same_v<V, bool>) {
            uint8_t byte = value ? 1 : 0;
            result = node_->set(this->getName(), &byte, sizeof byte);
        } else {
            result = node_->set(this->getName(), &value, sizeof value);
        }
        if (result == 0) {
            this->notify();
        }
        return static_cast<Qx3ErrorCode>(result);
    }

private:
    Mcu::Node* node_;
};

// Bytes, in the node's area of a 16-bit length and at most 4094 bytes.
class Qx3TranslatorNode::PropertyBinaryTranslator : public PropertyBinary {
public:
    PropertyBinaryTranslator(const char* name, Mcu::Node* node);

    // 4 for more than 4094 bytes, which the area's length field cannot carry.
    Qx3ErrorCode setValue(const void* data, uint32_t length) override;
    // 10 (and length 0) when the node claims more bytes than its area holds.
    Qx3ErrorCode getValue(void* buffer, uint32_t& length) override;

private:
    Mcu::Node* node_;
};

// One argument text in, the node's answer text out (the area as the node leaves it).
class Qx3TranslatorNode::MethodTranslator : public Method {
public:
    // description is not copied.
    MethodTranslator(const char* name, const char* description, Mcu::Node* node);

    uint32_t getParameterCount() override;
    const char* getDescription() override;
    // The answer is cut to resultSize - 1 characters and terminated.
    Qx3ErrorCode execute(ArgumentList& arguments, char* result, uint32_t resultSize) override;

private:
    Mcu::Node* node_;
    const char* description_;
};

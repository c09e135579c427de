/*
 * Generates the accessor bodies of the media views, one macro call per field, each producing has,
 * get and set over message_. PLAIN passes values through unchanged, and NARROW casts the read to
 * the narrower type. ENUM returns the stored number and filters writes through enumRule. BYTES
 * exposes data and size and stores a fresh string on write, empty when data is null. bits and
 * enumRule are constexpr, so a mask like bits(0, 3) can be built at compile time while the rule
 * runs on each setter call.
 */
#pragma once

#include <cstdint>
#include <string>

// Implementation helpers of the media wrappers: one macro per kind of field, over a wrapper
// class whose only member message_ points at the generated message.

namespace PbMediaFields {

// What an enumeration setter does with a number outside the field's accepted set.
inline constexpr int kIgnore = -1;    // the message stays as it was
// Both choices are negative, so they never clash with a stored number, which enumRule returns only
// in 0 to 31.
inline constexpr int kClearOn15 = -2; // 15 removes the field, anything else is ignored

// The number to store, or -1 (leave the field) or -2 (remove it).
constexpr int enumRule(uint32_t value, uint32_t acceptedMask, int other)
{
    // Testing value below 32 first avoids shifting the mask by 32 or more, so larger values always
    // fall to the other rule. For mask bits(0, 3), which is 0b1111, the value 2 shifts to 0b11,
    // its low bit is set, and 2 is returned.
    if (value < 32 && ((acceptedMask >> value) & 1u) != 0) {
        // The accepted number is stored even under kClearOn15, so a mask that includes 15 stores
        // 15 instead of clearing.
        return static_cast<int>(value);
    }
    // Reached only for numbers outside the mask. With mask bits(0, 3), the value 15 gives -2 and
    // the ENUM setter clears the field, while 9 gives -1 and the field stays as it was.
    if (other == kClearOn15) {
        // Values of 32 or more also land here and give -1.
        return value == 15 ? -2 : -1;
    }
    // kIgnore comes back as -1. A non-negative other would be returned as is, and the ENUM setter
    // would store that number in place of the rejected one.
    return other;
}

// Sets every bit from first through last, both included. For example bits(0, 10) is 0x7FF, and
// bits(0, 10) | 1u << 15 accepts 0 to 10 and 15.
constexpr uint32_t bits(uint32_t first, uint32_t last)
{
    // Starts empty, so when first is greater than last the loop never runs, the mask is 0, and
    // enumRule accepts nothing.
    uint32_t mask = 0;
    for (uint32_t value = first; value <= last; ++value) {
        // For bits(0, 3) this adds 1, 2, 4 and 8 in turn, giving 15.
        mask |= 1u << value;
    }
    return mask;
}

} // namespace PbMediaFields

// A field read and written as it is.
#define ZR2S_PB_PLAIN(Class, Name, field, Type)                                                              \
    bool Class::has##Name() const                                                                            \
    {                                                                                                        \
        return message_->has_##field();                                                                      \
    }                                                                                                        \
    Type Class::get##Name() const                                                                            \
    {                                                                                                        \
        return message_->field();                                                                            \
    }                                                                                                        \
    void Class::set##Name(Type value)                                                                        \
    {                                                                                                        \
        message_->set_##field(value);                                                                        \
    }

// A 32-bit field seen narrower: the getter answers the low bits.
#define ZR2S_PB_NARROW(Class, Name, field, Type)                                                             \
    bool Class::has##Name() const                                                                            \
    {                                                                                                        \
        return message_->has_##field();                                                                      \
    }                                                                                                        \
    Type Class::get##Name() const                                                                            \
    {                                                                                                        \
        return static_cast<Type>(message_->field());                                                         \
    }                                                                                                        \
    void Class::set##Name(Type value)                                                                        \
    {                                                                                                        \
        message_->set_##field(value);                                                                        \
    }

// An enumeration as its number; the setter stores only accepted numbers (see enumRule).
#define ZR2S_PB_ENUM(Class, Name, field, EnumType, acceptedMask, other)                                      \
    bool Class::has##Name() const                                                                            \
    {                                                                                                        \
        return message_->has_##field();                                                                      \
    }                                                                                                        \
    uint32_t Class::get##Name() const                                                                        \
    {                                                                                                        \
        return static_cast<uint32_t>(message_->field());                                                     \
    }                                                                                                        \
    void Class::set##Name(uint32_t value)                                                                    \
    {                                                                                                        \
        const int stored = PbMediaFields::enumRule(value, acceptedMask, other);                              \
        if (stored >= 0) {                                                                                   \
            message_->set_##field(static_cast<EnumType>(stored));                                            \
        } else if (stored == -2) {                                                                           \
            message_->clear_##field();                                                                       \
        }                                                                                                    \
    }

// A byte string; the data pointer is never null, also for an absent field.
#define ZR2S_PB_BYTES(Class, Name, field)                                                                    \
    bool Class::has##Name() const                                                                            \
    {                                                                                                        \
        return message_->has_##field();                                                                      \
    }                                                                                                        \
    const uint8_t* Class::get##Name##Data() const                                                            \
    {                                                                                                        \
        return reinterpret_cast<const uint8_t*>(message_->field().data());                                   \
    }                                                                                                        \
    uint32_t Class::get##Name##Size() const                                                                  \
    {                                                                                                        \
        return static_cast<uint32_t>(message_->field().size());                                              \
    }                                                                                                        \
    void Class::set##Name(const uint8_t* data, uint32_t size)                                                \
    {                                                                                                        \
        if (data == nullptr) {                                                                               \
            size = 0;                                                                                        \
        }                                                                                                    \
        message_->set_##field(size != 0 ? std::string(reinterpret_cast<const char*>(data), size)             \
                                        : std::string());                                                    \
    }

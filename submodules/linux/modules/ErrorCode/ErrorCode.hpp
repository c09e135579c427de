#pragma once

#include <cstdint>

// Result of a hardware access: a stack of 4-bit codes in one 32-bit word, 0 on success.
// The low nibble is the code added last (the layer nearest the caller); each higher nibble
// belongs to a layer further down, so a logged value ("%u") shows where a failure began.
// Codes are 1-15 and their meaning belongs to the layer that adds them.
class ErrorCode {
public:
    static const ErrorCode success;

    constexpr ErrorCode() = default;
    // Codes above 15 do not fit a nibble and are stored as 15.
    constexpr explicit ErrorCode(uint32_t code) : value_(clamp(code)) {}

    constexpr bool failed() const { return value_ != 0; }
    constexpr uint32_t getValue() const { return value_; }
    constexpr uint32_t getLastCode() const { return value_ & 0xFu; }

    // Adds this layer's code on top of the one from below. After eight pushes the oldest
    // code falls off the top of the word.
    constexpr ErrorCode& push(uint32_t code)
    {
        value_ = (value_ << 4) | clamp(code);
        return *this;
    }

    constexpr bool operator==(const ErrorCode&) const = default;

private:
    static constexpr uint32_t clamp(uint32_t code) { return code < 15u ? code : 15u; }

    uint32_t value_ = 0;
};

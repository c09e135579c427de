#pragma once

#include <cstdint>

// A product or accessory part number: eight decimal digits held as an integer; 0 when unknown.
class PartNumber {
public:
    constexpr PartNumber(uint32_t value = 0) : value_(value) {}
    // The leading decimal number of the text ("%d"); 0 when there is none.
    explicit PartNumber(const char* text);

    constexpr uint32_t value() const { return value_; }
    constexpr bool equals(PartNumber other) const { return value_ == other.value_; }
    constexpr bool operator==(const PartNumber&) const = default;

    constexpr uint32_t thousandsDigit() const { return value_ / 1000 % 10; }
    constexpr bool isThousandsDigitOne() const { return thousandsDigit() == 1; }
    constexpr uint32_t familyDigits() const { return value_ / 10000 % 100; }
    constexpr uint32_t modelDigits() const { return value_ % 1000; }
    constexpr bool sameFamilyAndModel(PartNumber other) const
    {
        return familyDigits() == other.familyDigits() && modelDigits() == other.modelDigits();
    }
    constexpr PartNumber withoutThousandsDigit() const
    {
        return PartNumber(value_ - thousandsDigit() * 1000);
    }

private:
    uint32_t value_;
};

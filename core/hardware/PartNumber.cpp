#include "hardware/PartNumber.hpp"

#include <cstdio>

PartNumber::PartNumber(const char* text) : value_(0)
{
    int number = 0;
    // A negative number is no part number.
    if (text != nullptr && std::sscanf(text, "%d", &number) == 1 && number > 0) {
        value_ = static_cast<uint32_t>(number);
    }
}

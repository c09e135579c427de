/*
 * Maps chip port numbers to register pin numbers for both chip kinds of the family. The M21148
 * uses each port number as its pin; the M21048 looks the pin up in fixed per-direction tables. Any
 * port at or above 48 yields -1.
 */
#include "hardware/m21x48/M21x48ChipSpecific.hpp"

namespace {

constexpr unsigned portCount = 48;

} // namespace

int M21148ChipSpecific::inputPin(unsigned chipPort) const
{
    return chipPort < portCount ? static_cast<int>(chipPort) : -1;
}

int M21148ChipSpecific::outputPin(unsigned chipPort) const
{
    return chipPort < portCount ? static_cast<int>(chipPort) : -1;
}

// Indexed by chip port. The input and output tables differ, so a port's input pin and output pin
// need not be the same number.
const std::array<uint8_t, 48> M21048ChipSpecific::inputPins{
    25, 27, 1,  3,  6,  4,  28, 30, 24, 26, 0,  32, 7,  5,  29, 31, 2,  33, 35, 9,  15, 13, 12, 14,
    11, 34, 40, 10, 36, 37, 39, 38, 8,  42, 18, 16, 21, 23, 45, 47, 43, 41, 17, 19, 22, 20, 46, 44};

const std::array<uint8_t, 48> M21048ChipSpecific::outputPins{
    0, 2,  24, 26, 28, 30, 6,  38, 1,  3,  25, 27, 29, 31, 7,  5,  8,  10, 33, 35, 39, 4,  13, 12,
    9, 11, 32, 34, 37, 15, 36, 46, 18, 16, 40, 42, 44, 14, 20, 22, 17, 19, 41, 43, 47, 45, 21, 23};

int M21048ChipSpecific::inputPin(unsigned chipPort) const
{
    return chipPort < portCount ? inputPins[chipPort] : -1;
}

int M21048ChipSpecific::outputPin(unsigned chipPort) const
{
    return chipPort < portCount ? outputPins[chipPort] : -1;
}

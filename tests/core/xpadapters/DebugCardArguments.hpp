#pragma once

#include <cstdint>

// The debug card's arguments the adapter tests pass: card 0, page 0, one byte.
inline constexpr uint8_t Card = 0;
inline constexpr uint8_t Page = 0;
inline constexpr uint8_t One = 1;

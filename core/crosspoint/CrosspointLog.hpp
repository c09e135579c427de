#pragma once

#include <cstdint>

// One line under the tag "CPU-XP" on the crosspoint manager's log; dropped while no log is set.
[[gnu::format(printf, 3, 4)]] void crosspointLog(int level, uint32_t code, const char* format, ...);

#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "RegisterChipModel.hpp"

// A register chip's history as text: "r03" for a read of 0x03, "w07=fd" for a write.
inline std::vector<std::string> historyText(const RegisterChipModel& chip)
{
    std::vector<std::string> lines;
    for (const RegisterChipModel::Access& access : chip.history()) {
        char line[16];
        if (access.write) {
            std::snprintf(line, sizeof line, "w%02x=%02x", access.reg, access.value);
        } else {
            std::snprintf(line, sizeof line, "r%02x", access.reg);
        }
        lines.push_back(line);
    }
    return lines;
}

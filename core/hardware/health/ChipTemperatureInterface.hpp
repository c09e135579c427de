#pragma once

#include <cstdint>

// The crosspoint chips' own temperature sensors, as the switching board's health node reads
// them: whole degrees Celsius of a chip, numbered from 0. The crosspoint chip adapters
// implement it.
class ChipTemperatureInterface {
public:
    virtual ~ChipTemperatureInterface() = default;
    virtual int getTemperature(uint8_t chip) = 0;
};

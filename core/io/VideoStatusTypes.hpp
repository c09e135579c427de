#pragma once

#include <cstdint>

// The texts of the video status enumerations, by their message numbers; any number the table
// does not name reads "UNKNOWN".
namespace VideoStatusTypes {
const char* signalTypeText(uint32_t value);
const char* colorRangeText(uint32_t value);
const char* colorSpaceText(uint32_t value);
const char* aviIfErrorText(uint32_t value);
const char* scanText(uint32_t value);
} // namespace VideoStatusTypes

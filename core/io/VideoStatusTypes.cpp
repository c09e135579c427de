/*
 * Maps the message numbers of the video status enumerations to their texts through fixed tables:
 * each index reads its own entry, and any larger number reads UNKNOWN.
 */
#include "io/VideoStatusTypes.hpp"

#include <iterator>

namespace {

constexpr const char* unknownText = "UNKNOWN";

// std::size takes the length from the array type, so a table can grow without a separate count.
template <size_t N> const char* pick(const char* const (&texts)[N], uint32_t index)
{
    return index < std::size(texts) ? texts[index] : unknownText;
}

} // namespace

namespace VideoStatusTypes {

const char* signalTypeText(uint32_t value)
{
    // Number 0 also reads UNKNOWN, as does any number past VGA.
    static const char* const texts[] = {unknownText, "DVI", "HDMI", "DP", "SDI", "VGA"};
    return pick(texts, value);
}

const char* colorRangeText(uint32_t value)
{
    static const char* const texts[] = {"FULL", "LIMITED"};
    return pick(texts, value);
}

const char* colorSpaceText(uint32_t value)
{
    static const char* const texts[] = {"RGB", "YUV_444", "YUV_422", "YUV_420"};
    return pick(texts, value);
}

const char* aviIfErrorText(uint32_t value)
{
    static const char* const texts[] = {"NO_ERROR_DETECTED", "CHECKSUM_ERROR", "TYPE_ERROR", "LENGTH_ERROR"};
    return pick(texts, value);
}

const char* scanText(uint32_t value)
{
    static const char* const texts[] = {"PROGRESSIVE", "INTERLACED"};
    return pick(texts, value);
}

} // namespace VideoStatusTypes

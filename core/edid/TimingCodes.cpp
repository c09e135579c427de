/*
 * Packs and unpacks the two-byte standard timing code and the gamma byte in place. Each setter
 * checks its range before writing, and readers return 0 for an unused code.
 */
#include "edid/TimingCodes.hpp"

namespace {

constexpr uint8_t kUnusedByte = 0x01;
constexpr unsigned kMinWidth = 256;
constexpr unsigned kMaxWidth = 2288; // (255 + 31) x 8
constexpr unsigned kMinRefresh = 60;
constexpr unsigned kMaxRefresh = 123; // 60 + 63
constexpr float kMinGamma = 1.0f;
constexpr float kMaxGamma = 3.54f;
constexpr uint8_t kGammaUndefined = 0xFF;

} // namespace

bool standardTimingIsUnused(StandardTimingView code)
{
    return code.bytes()[0] == kUnusedByte && code.bytes()[1] == kUnusedByte;
}

void standardTimingSetUnused(StandardTimingView code)
{
    code.bytes()[0] = kUnusedByte;
    code.bytes()[1] = kUnusedByte;
}

unsigned standardTimingHorizontalActive(StandardTimingView code)
{
    if (standardTimingIsUnused(code)) {
        return 0;
    }
    // Byte 209 reads as (209 + 31) x 8 = 1920. The setter truncates, so 1366 is stored as 139 and
    // reads back as 1360.
    return (code.bytes()[0] + 31u) * 8u;
}

unsigned standardTimingRefreshRate(StandardTimingView code)
{
    if (standardTimingIsUnused(code)) {
        return 0;
    }
    return (code.bytes()[1] & 0x3Fu) + 60u;
}

bool standardTimingSet(StandardTimingView code, unsigned horizontalActive, unsigned aspect,
                       unsigned refreshHz)
{
    if (horizontalActive < kMinWidth || horizontalActive > kMaxWidth || aspect > 3 ||
        refreshHz < kMinRefresh || refreshHz > kMaxRefresh) {
        return false;
    }
    code.bytes()[0] = static_cast<uint8_t>(horizontalActive / 8 - 31);
    // Aspect goes in bits 7-6 and refresh minus 60 in bits 5-0, so 16:9 at 60 Hz gives 0xC0.
    code.bytes()[1] = static_cast<uint8_t>((aspect << 6) | (refreshHz - kMinRefresh));
    return true;
}

bool gammaSet(GammaView gamma, float value)
{
    // The negated comparison also refuses NaN.
    if (!(value >= kMinGamma && value <= kMaxGamma)) {
        return false;
    }
    // The cast truncates toward zero. 2.2 is stored as 120, and 3.54 as 254, which stays below
    // 0xFF, the undefined mark.
    const int stored = static_cast<int>(value * 100.0f - 100.0f);
    gamma.bytes()[0] = static_cast<uint8_t>(stored & 0xFF);
    return true;
}

void gammaSetUndefined(GammaView gamma)
{
    gamma.bytes()[0] = kGammaUndefined;
}

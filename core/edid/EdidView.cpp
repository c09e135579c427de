#include "edid/EdidView.hpp"

namespace {

alignas(kEdidEmptyAreaSize) const uint8_t emptyArea[kEdidEmptyAreaSize] = {};

} // namespace

uint8_t* edidEmptyArea()
{
    // Views carry a mutable pointer; the area itself stays const so nothing can change it.
    return const_cast<uint8_t*>(emptyArea);
}

uint8_t edidBlockSum(const uint8_t* block)
{
    unsigned sum = 0;
    for (size_t i = 0; i < kEdidBlockSize; ++i) {
        sum += block[i];
    }
    return static_cast<uint8_t>(sum & 0xFF);
}

bool edidBlockChecksumValid(const uint8_t* block)
{
    return edidBlockSum(block) == 0;
}

void edidFixBlockChecksum(uint8_t* block)
{
    unsigned sum = 0;
    for (size_t i = 0; i + 1 < kEdidBlockSize; ++i) {
        sum += block[i];
    }
    block[kEdidBlockSize - 1] = static_cast<uint8_t>((256 - (sum & 0xFF)) & 0xFF);
}

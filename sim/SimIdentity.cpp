#include "SimIdentity.hpp"

std::vector<uint8_t> identityImageOfRow(unsigned)
{
    return {};
}

std::vector<uint8_t> identityImageOfPartNumber(uint32_t)
{
    return {};
}

unsigned frameRowOfPartNumber(uint32_t)
{
    return 0;
}

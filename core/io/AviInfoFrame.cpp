/*
 * Maps AviInfoFrame fields to video status numbers; colour space codes 1 and 2 swap places, and
 * anything unlisted gives 15.
 */
#include "io/AviInfoFrame.hpp"

uint32_t AviInfoFrame::colorSpaceOf(int code)
{
    switch (code) {
    case 0:
        return 0;
    case 1:
        return 2;
    case 2:
        return 1;
    case 3:
        return 3;
    default:
        return 15;
    }
}

uint32_t AviInfoFrame::colorRangeOf(int quantization)
{
    switch (quantization) {
    case 1:
        return 1;
    case 2:
        return 0;
    default:
        return 15;
    }
}

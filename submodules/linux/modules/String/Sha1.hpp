#pragma once

#include <cstddef>
#include <cstdint>

// SHA-1 (FIPS 180-1) state, kept by the caller. After sha1Result the digest words are the
// message digest in host byte order; convert each to big-endian for the 20-byte form.
struct Sha1Context {
    uint32_t digest[5];
    uint32_t lengthLow; // message length in bits, low word
    uint32_t lengthHigh;
    uint8_t block[64];
    int32_t blockIndex; // next free byte of block
    int32_t computed;   // padding applied, digest final
    int32_t corrupted;  // input after the result, or the length counter overflowed
};

void sha1Reset(Sha1Context& context);
// Input to a computed or corrupted context marks it corrupted.
void sha1Input(Sha1Context& context, const uint8_t* bytes, size_t length);
// 1 with the digest final (again 1 and the same digest on later calls), 0 when corrupted.
int sha1Result(Sha1Context& context);

/*
 * Computes SHA-1 incrementally in a caller-held context: sha1Reset seeds the five chaining words,
 * sha1Input fills the 64-byte block and compresses it each time it is full, and sha1Result pads
 * once and compresses the last block(s). The context carries everything between calls, so
 * sha1Reset must come first, since the struct has no constructor.
 */
#include "String/Sha1.hpp"

namespace {
constexpr int blockSize = 64;
// Where the 8-byte bit length starts in the last block.
constexpr int lengthOffset = 56;

uint32_t rotateLeft(uint32_t word, int bits)
{
    // Only called with 1, 5 and 30, so neither shift reaches 32.
    return (word << bits) | (word >> (32 - bits));
}

void processBlock(Sha1Context& context)
{
    // Expands the 16 big-endian block words into the 80-word schedule each round consumes.
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        w[t] = static_cast<uint32_t>(context.block[t * 4]) << 24 |
               static_cast<uint32_t>(context.block[t * 4 + 1]) << 16 |
               static_cast<uint32_t>(context.block[t * 4 + 2]) << 8 |
               static_cast<uint32_t>(context.block[t * 4 + 3]);
    }
    for (int t = 16; t < 80; ++t) {
        w[t] = rotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    }

    uint32_t a = context.digest[0];
    uint32_t b = context.digest[1];
    uint32_t c = context.digest[2];
    uint32_t d = context.digest[3];
    uint32_t e = context.digest[4];
    // Four stages of 20 rounds, each with its own mixing function and constant; stages two and
    // four share the parity function.
    for (int t = 0; t < 80; ++t) {
        uint32_t f;
        uint32_t k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t temp = rotateLeft(a, 5) + f + e + w[t] + k;
        e = d;
        d = c;
        c = rotateLeft(b, 30);
        b = a;
        a = temp;
    }
    // Adding the working words back into the chaining state is what carries each block into the
    // next.
    context.digest[0] += a;
    context.digest[1] += b;
    context.digest[2] += c;
    context.digest[3] += d;
    context.digest[4] += e;
    // Every full block is consumed here, so callers can keep filling from index 0.
    context.blockIndex = 0;
}

void storeWordBigEndian(uint8_t* out, uint32_t word)
{
    out[0] = static_cast<uint8_t>(word >> 24);
    out[1] = static_cast<uint8_t>(word >> 16);
    out[2] = static_cast<uint8_t>(word >> 8);
    out[3] = static_cast<uint8_t>(word);
}

void padMessage(Sha1Context& context)
{
    // The 0x80 marker and the 8 length bytes need 9 free bytes. At index 55 the marker lands at 55
    // and the length at 56 in the same block. At index 56 the marker fills 56, the block is
    // zero-padded and compressed, and the length goes into a fresh block of zeros.
    const bool lengthFits = context.blockIndex < lengthOffset;
    context.block[context.blockIndex++] = 0x80;
    if (!lengthFits) {
        while (context.blockIndex < blockSize) {
            context.block[context.blockIndex++] = 0;
        }
        processBlock(context);
    }
    while (context.blockIndex < lengthOffset) {
        context.block[context.blockIndex++] = 0;
    }
    // The bit length is stored big-endian, high word first, in the last 8 bytes.
    storeWordBigEndian(&context.block[56], context.lengthHigh);
    storeWordBigEndian(&context.block[60], context.lengthLow);
    processBlock(context);
}
} // namespace

void sha1Reset(Sha1Context& context)
{
    context.lengthLow = 0;
    context.lengthHigh = 0;
    context.blockIndex = 0;
    context.computed = 0;
    context.corrupted = 0;
    context.digest[0] = 0x67452301;
    context.digest[1] = 0xEFCDAB89;
    context.digest[2] = 0x98BADCFE;
    context.digest[3] = 0x10325476;
    context.digest[4] = 0xC3D2E1F0;
}

void sha1Input(Sha1Context& context, const uint8_t* bytes, size_t length)
{
    if (length == 0) {
        return;
    }
    if (context.computed || context.corrupted) {
        context.corrupted = 1;
        return;
    }
    for (size_t i = 0; i < length; ++i) {
        context.block[context.blockIndex++] = bytes[i];
        // The counter is in bits, 8 per byte; a wrap of the low word carries into the high word.
        context.lengthLow += 8;
        if (context.lengthLow == 0) {
            ++context.lengthHigh;
            if (context.lengthHigh == 0) {
                // 2^64 bits: the length no longer fits the padding.
                context.corrupted = 1;
                return;
            }
        }
        if (context.blockIndex == blockSize) {
            processBlock(context);
        }
    }
}

int sha1Result(Sha1Context& context)
{
    if (context.corrupted) {
        return 0;
    }
    // computed keeps a second call from padding again, so the digest stays the same.
    if (!context.computed) {
        padMessage(context);
        context.computed = 1;
    }
    return 1;
}

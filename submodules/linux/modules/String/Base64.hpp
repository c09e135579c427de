#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// Base64 of RFC 4648 section 4, padded with '=', no line breaks.

// Text length plus the NUL for length input bytes.
size_t base64EncodedSize(size_t length);
// Largest byte count a text of length characters can decode to.
size_t base64DecodedSize(size_t length);

// Writes the text and a NUL; returns the text length, or -1 (nothing written) when
// outputSize is below base64EncodedSize(length).
ssize_t base64Encode(const uint8_t* input, size_t length, char* output, size_t outputSize);
// Returns the byte count written (no NUL), or -1: a length that is not a multiple of 4,
// outputSize below base64DecodedSize(length) (nothing written), or a byte outside the
// alphabet or a misplaced '='. A padded group ends the decoding.
ssize_t base64Decode(const char* input, size_t length, uint8_t* output, size_t outputSize);

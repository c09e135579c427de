#pragma once

#include <cstdint>

#include "hardware/RandomAccessStorageInterface.hpp"

// Operations on an area of any storage, done chunk by chunk through a small buffer of at most
// maxChunk bytes (and at most storageBlockBufferSize; maxChunk 0 means that size). Each refuses
// an area outside the storage with code 1 before touching it, and passes a failed read or write
// on with 3 pushed onto it.

inline constexpr uint32_t storageBlockBufferSize = 256;

// Moves [offset, offset + length) by distance bytes (either way; the areas may overlap). Chunks
// go from the area's end when moving up and from its start when moving down, and are never
// larger than the distance, so no byte is overwritten before it was read. A zero length or
// distance does nothing.
ErrorCode moveStorageBlock(RandomAccessStorageInterface& storage, uint32_t offset, uint16_t length,
                           int32_t distance, uint32_t maxChunk);

// equal: whether the area holds exactly the length bytes of data; reading stops at the first
// chunk that differs.
ErrorCode compareStorageBlock(RandomAccessStorageInterface& storage, uint32_t offset, const uint8_t* data,
                              uint32_t length, bool& equal, uint32_t maxChunk);

// hash: from 0, for every byte hash = (hash * 0x811C9DC5) ^ byte, in 32 bits.
ErrorCode hashStorageBlock(RandomAccessStorageInterface& storage, uint32_t offset, uint32_t length,
                           uint32_t& hash, uint32_t maxChunk);

// sum: the bytes added into 32 bits, from 0.
ErrorCode sumStorageBlock(RandomAccessStorageInterface& storage, uint32_t offset, uint32_t length,
                          uint32_t& sum, uint32_t maxChunk);

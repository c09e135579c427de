// First byte: 0 feeds the rest into a small ring in chunks and decodes whatever frames it
// yields; anything else encodes the rest as one payload and decodes it back, with both the
// link's decoder and the simulated boards' codec.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "SimBoardCodec.hpp"
#include "boardlink/ByteRingBuffer.hpp"
#include "boardlink/CobsDecoder.hpp"
#include "boardlink/CobsFrameEncoder.hpp"

namespace {

alignas(4096) uint8_t ringBuffer[4096];
uint8_t out[4096];

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

void decodeStream(const uint8_t* data, size_t size)
{
    ByteRingBuffer ring(ringBuffer, 8); // 255 bytes: fills and overflows often
    CobsDecoder decoder(&ring);
    size_t at = 0;
    while (at < size) {
        const uint32_t chunk = static_cast<uint32_t>((data[at] % 64) + 1);
        ++at;
        const uint32_t n = static_cast<uint32_t>(size - at < chunk ? size - at : chunk);
        ring.putBytes(data + at, n);
        ring.commit();
        at += n;
        while (decoder.beginFrame(true)) {
            const uint32_t remaining = decoder.remaining();
            check(remaining <= ring.capacity());
            const uint32_t got = decoder.decode(out, remaining);
            check(got <= remaining);
            decoder.finishFrame();
        }
        check(ring.getUsedSpace() <= ring.capacity());
    }
}

void roundTrip(const uint8_t* data, size_t size)
{
    if (size > 3000) {
        size = 3000;
    }
    ByteRingBuffer ring(ringBuffer, 12);
    CobsFrameEncoder encoder(&ring);
    encoder.begin(true);
    encoder.write(data, static_cast<uint32_t>(size));
    encoder.end();
    const uint32_t encoded = ring.getUsedSpace();
    check(encoded <= CobsFrameEncoder::maxEncodedSize(static_cast<uint32_t>(size)) + 2);

    std::vector<uint8_t> wire(encoded);
    ring.peek(wire.data(), encoded);
    std::vector<uint8_t> payload;
    wire.pop_back();
    check(simboard::decodeFrame(wire, payload) == simboard::FrameError::None);
    check(payload.size() == size && (size == 0 || std::memcmp(payload.data(), data, size) == 0));
    // Two encoders written apart must agree byte for byte.
    wire.push_back(0x00);
    check(simboard::encodeFrame(payload) == wire);

    CobsDecoder decoder(&ring);
    check(decoder.beginFrame(true));
    const uint32_t got = decoder.decode(out, decoder.remaining());
    check(got == size && (size == 0 || std::memcmp(out, data, size) == 0));
    check(decoder.finishFrame());
    check(ring.isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    if (data[0] == 0) {
        decodeStream(data + 1, size - 1);
    } else {
        roundTrip(data + 1, size - 1);
    }
    return 0;
}

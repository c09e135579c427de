// COBS encoding and decoding through the port rings against a plain memcpy of the same bytes,
// per frame size, in MB/s (bytes of payload per second). Random payloads, so about one byte
// in 256 is a zero that closes a block early.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "boardlink/ByteRingBuffer.hpp"
#include "boardlink/CobsDecoder.hpp"
#include "boardlink/CobsFrameEncoder.hpp"

namespace {

alignas(4096) uint8_t ringBuffer[4096];
alignas(64) uint8_t output[4096];

std::vector<uint8_t> payloadOf(size_t size)
{
    std::mt19937 random(42);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes) {
        byte = static_cast<uint8_t>(random());
    }
    return bytes;
}

void BM_Memcpy(benchmark::State& state)
{
    const std::vector<uint8_t> payload = payloadOf(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::memcpy(output, payload.data(), payload.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_CobsEncode(benchmark::State& state)
{
    const std::vector<uint8_t> payload = payloadOf(static_cast<size_t>(state.range(0)));
    ByteRingBuffer ring(ringBuffer, 12);
    CobsFrameEncoder encoder(&ring);
    for (auto _ : state) {
        encoder.begin(true);
        encoder.write(payload.data(), static_cast<uint32_t>(payload.size()));
        encoder.end();
        ring.consume(ring.getUsedSpace());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Each pass puts the encoded frame back into the ring first: that copy is in the figure.
void BM_CobsDecode(benchmark::State& state)
{
    const std::vector<uint8_t> payload = payloadOf(static_cast<size_t>(state.range(0)));
    ByteRingBuffer ring(ringBuffer, 12);
    CobsFrameEncoder encoder(&ring);
    encoder.begin(true);
    encoder.write(payload.data(), static_cast<uint32_t>(payload.size()));
    encoder.end();
    std::vector<uint8_t> wire(ring.getUsedSpace());
    ring.read(wire.data(), static_cast<uint32_t>(wire.size()));
    CobsDecoder decoder(&ring);
    for (auto _ : state) {
        ring.writeAndCommit(wire.data(), static_cast<uint32_t>(wire.size()), true);
        decoder.beginFrame(true);
        benchmark::DoNotOptimize(decoder.decode(output, decoder.remaining()));
        if (!decoder.finishFrame()) {
            state.SkipWithError("checksum");
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// A long stream: frames of 1014 bytes encoded into a ring and decoded out of it, back
// to back, the rings wrapping all the time.
void BM_CobsStream(benchmark::State& state)
{
    const std::vector<uint8_t> payload = payloadOf(1014);
    ByteRingBuffer ring(ringBuffer, 12);
    CobsFrameEncoder encoder(&ring);
    CobsDecoder decoder(&ring);
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            encoder.begin(true);
            encoder.write(payload.data(), static_cast<uint32_t>(payload.size()));
            encoder.end();
        }
        for (int i = 0; i < 3; ++i) {
            decoder.beginFrame(true);
            benchmark::DoNotOptimize(decoder.decode(output, decoder.remaining()));
            decoder.finishFrame();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 3 * 1014);
}

} // namespace

BENCHMARK(BM_Memcpy)->Arg(16)->Arg(256)->Arg(1014)->Arg(4000);
BENCHMARK(BM_CobsEncode)->Arg(16)->Arg(256)->Arg(1014)->Arg(4000);
BENCHMARK(BM_CobsDecode)->Arg(16)->Arg(256)->Arg(1014)->Arg(4000);
BENCHMARK(BM_CobsStream);

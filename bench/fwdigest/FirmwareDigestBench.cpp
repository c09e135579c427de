/*
 * Times SHA-1 over one fixed 8 MiB pseudo-random image in two ways, the platform's Sha1 functions
 * and OpenSSL's EVP interface, each fed the same 512-byte pieces and reported in bytes per second.
 * The image is built on first use and shared by all three benchmarks. A single-iteration check
 * confirms that the image entry's digest matches OpenSSL's once the byte order within each word is
 * allowed for.
 */
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

#include "String/Sha1.hpp"
#include "hardware/FirmwareImageEntry.hpp"

namespace {

constexpr size_t imageSize = 8u * 1024u * 1024u;

const std::vector<uint8_t>& image()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> data(imageSize);
        uint32_t state = 0x12345678u;
        for (uint8_t& byte : data) {
            // Fixed seed, so the image is identical on every run; the top byte is kept because the
            // low bits of this kind of generator repeat with short periods.
            state = state * 1664525u + 1013904223u;
            byte = static_cast<uint8_t>(state >> 24);
        }
        return data;
    }();
    return bytes;
}

// The image store's way: pieces of 512 bytes into the platform SHA-1.
void platformSha1(benchmark::State& state)
{
    const std::vector<uint8_t>& data = image();
    for (auto _ : state) {
        Sha1Context context;
        sha1Reset(context);
        // 8 MiB is 16384 pieces of 512, so no shorter tail piece is needed.
        for (size_t done = 0; done < data.size(); done += 512) {
            sha1Input(context, data.data() + done, 512);
        }
        benchmark::DoNotOptimize(sha1Result(context));
        benchmark::DoNotOptimize(context.digest[0]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(imageSize));
}
BENCHMARK(platformSha1)->Unit(benchmark::kMillisecond);

// The same pieces through OpenSSL's EVP interface.
void opensslSha1(benchmark::State& state)
{
    const std::vector<uint8_t>& data = image();
    // One context serves the whole run and is reset by each EVP_DigestInit_ex.
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    for (auto _ : state) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestInit_ex(context, EVP_sha1(), nullptr);
        for (size_t done = 0; done < data.size(); done += 512) {
            EVP_DigestUpdate(context, data.data() + done, 512);
        }
        EVP_DigestFinal_ex(context, digest, &length);
        benchmark::DoNotOptimize(digest[0]);
    }
    EVP_MD_CTX_free(context);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(imageSize));
}
BENCHMARK(opensslSha1)->Unit(benchmark::kMillisecond);

// Both agree on the image (in the table's byte order for the platform's words).
void digestsAgree(benchmark::State& state)
{
    const std::vector<uint8_t>& data = image();
    for (auto _ : state) {
        FirmwareImageEntry entry;
        entry.setDigestOf(data.data(), data.size());
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha1(), nullptr);
        bool same = length == 20;
        for (int i = 0; i < 20 && same; ++i) {
            // Each 4-byte group is reversed: byte 0 matches OpenSSL's byte 3, and byte 5 matches
            // byte 6.
            same = entry.digest[i] == digest[(i / 4) * 4 + 3 - i % 4];
        }
        if (!same) {
            state.SkipWithError("the digests differ");
            break;
        }
    }
}
BENCHMARK(digestsAgree)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

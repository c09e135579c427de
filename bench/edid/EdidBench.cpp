// Decoding speed of the EDID codec over real displays' EDIDs from the shared test data, single
// thread: the full reading of every field and block, and the validity and compliance checks
// that gate every display EDID an output port receives. And the synthesis of every built-in
// EDID the product offers, which the boot runs once into the factory slots.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "EdidExercise.hpp"
#include "edid/EdidContainer.hpp"
#include "edid/FactoryEdidSynthesis.hpp"

namespace {

namespace fs = std::filesystem;

// Each EDID in a 384-byte buffer of its own, as the slots hold them.
std::vector<std::vector<uint8_t>> loadRealEdids()
{
    std::vector<std::vector<uint8_t>> edids;
    const char* fromEnvironment = std::getenv("ZR2S_TESTDATA");
    const fs::path root = fromEnvironment != nullptr && fromEnvironment[0] != '\0'
                              ? fs::path(fromEnvironment)
                              : fs::path(ZR2S_TESTDATA_DIR);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root / "edid-real", error)) {
        if (entry.path().extension() != ".bin") {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        bytes.resize(kEdidBufferSize, 0);
        edids.push_back(std::move(bytes));
    }
    return edids;
}

const std::vector<std::vector<uint8_t>>& realEdids()
{
    static const std::vector<std::vector<uint8_t>> edids = loadRealEdids();
    return edids;
}

template <typename Decode> void decodeAll(benchmark::State& state, Decode decode)
{
    const auto& edids = realEdids();
    if (edids.empty()) {
        state.SkipWithError("no real EDIDs: set ZR2S_TESTDATA to the shared test data with edid-real/");
        return;
    }
    std::vector<std::vector<uint8_t>> buffers = edids;
    for (auto _ : state) {
        for (auto& bytes : buffers) {
            EdidHandle edid;
            edidInit(edid, bytes.data());
            benchmark::DoNotOptimize(decode(edid));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * buffers.size()));
    state.counters["edids"] = static_cast<double>(buffers.size());
}

void BM_FullDecodeRealEdids(benchmark::State& state)
{
    decodeAll(state, [](EdidHandle edid) { return edidExercise(edid); });
}

BENCHMARK(BM_FullDecodeRealEdids);

void BM_ValidityAndComplianceRealEdids(benchmark::State& state)
{
    decodeAll(state, [](EdidHandle edid) { return edidIsValid(edid) + 2 * edidIsCompliant(edid); });
}

BENCHMARK(BM_ValidityAndComplianceRealEdids);

// All offered built-in EDIDs into their own 384-byte slots, as the boot fills the factory slots.
void BM_SynthesizeAllBuiltInEdids(benchmark::State& state)
{
    std::vector<uint8_t> slots(kFactoryEdidProductCount * kEdidBufferSize, 0);
    const FactoryEdidParams params("QXR", 1);
    for (auto _ : state) {
        uint32_t made = 0;
        for (size_t i = 0; i < kFactoryEdidProductCount; ++i) {
            EdidHandle edid;
            edidInit(edid, slots.data() + i * kEdidBufferSize);
            made += synthesizeFactoryEdid(params, edid, kFactoryEdidProducts[i]);
        }
        benchmark::DoNotOptimize(made);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kFactoryEdidProductCount));
    state.counters["edids"] = static_cast<double>(kFactoryEdidProductCount);
}

BENCHMARK(BM_SynthesizeAllBuiltInEdids);

} // namespace

// Autoselect on the router room of a 48x48 frame (no chips, no switch delay): the time of one
// signal event with k outputs following, and the switches it hands to the crosspoint. Every
// event hands over the whole list, so each following output is switched again.
//  - Unrelated: the event is on an input no following output includes, so no selection
//    changes.
//  - Winning: the event is the newest signal of an input every following output includes
//    (Last detect), so every following output really changes.
#include <benchmark/benchmark.h>

#include "BenchRoom.hpp"
#include "rooms/AutoselectEngine.hpp"

namespace {

constexpr uint16_t kPorts = 48;

void runEvents(benchmark::State& state, bool winning)
{
    const auto following = static_cast<uint32_t>(state.range(0));
    BenchRoom room(kPorts, "/dev/shm");
    if (!room.ok()) {
        state.SkipWithError("the room could not be built");
        return;
    }
    EzrAutoselect::AutoselectEngine engine;
    engine.setLogicalCrosspoint(&room.video());
    engine.buildNodeTree(&room.root());
    for (uint32_t output = 1; output <= following; ++output) {
        engine.setPolicy(output, EzrAutoselect::AutoselectEngine::LastDetect);
        engine.setIncluded(output, 1, true);
        engine.setIncluded(output, 2, true);
    }
    engine.onSignalChanged(1, true);
    const uint32_t input = winning ? 2 : 48;
    const uint64_t before = engine.getSwitchItemCount();
    bool present = false;
    for (auto _ : state) {
        present = !present;
        engine.onSignalChanged(input, present);
    }
    state.counters["switches/event"] = benchmark::Counter(
        static_cast<double>(engine.getSwitchItemCount() - before) / static_cast<double>(state.iterations()));
    engine.removeNodeTree();
}

void BM_AutoselectUnrelatedEvent(benchmark::State& state)
{
    runEvents(state, false);
}
BENCHMARK(BM_AutoselectUnrelatedEvent)->Arg(1)->Arg(8)->Arg(48)->ArgNames({"k"});

void BM_AutoselectWinningEvent(benchmark::State& state)
{
    runEvents(state, true);
}
BENCHMARK(BM_AutoselectWinningEvent)->Arg(1)->Arg(8)->Arg(48)->ArgNames({"k"});

} // namespace

// The multiplexed SPI bus against the bare controller, both on the simulated spidev: the cost
// of the multiplexer lock and selection per transfer, of a channel change (the driver request
// and the 100 us settling pause), and of two controllers sharing the one multiplexer lock.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Bus/LinuxSpiBus.hpp"
#include "Bus/MultiplexedSpiBus.hpp"
#include "Bus/SpiDevice.hpp"
#include "DeviceRouter.hpp"
#include "SimChassisDevices.hpp"
#include "app/SpiMultiplexerDevice.hpp"

namespace {

constexpr uint32_t payloadBytes = 16;

struct Chassis {
    Chassis()
    {
        // Nothing here maps /dev/mem, so the memory model's directory is never used.
        devices.registerPaths();
        DeviceRouter::instance().install();
        if (multiplexer.open("/dev/spimux") != 0 || controllers[0].open("/dev/spidev1.0") != 0 ||
            controllers[1].open("/dev/spidev1.1") != 0) {
            std::fprintf(stderr, "simulated SPI devices did not open\n");
            std::abort();
        }
    }

    SimChassisDevices devices{"/nonexistent"};
    SpiMultiplexerDevice multiplexer;
    LinuxSpiBus controllers[2];
    const SpiChipSelectConfig config{nullptr, 2000000, 3};
};

Chassis& chassis()
{
    static Chassis instance;
    return instance;
}

// Driver requests per transfer, over every thread's transfers (each thread runs the same
// number of iterations); reported by thread 0 alone.
void countSelections(benchmark::State& state, uint64_t before)
{
    if (state.thread_index() != 0 || state.iterations() == 0) {
        return;
    }
    const uint64_t selections = chassis().devices.multiplexer->selectionCount() - before;
    state.counters["selects_per_transfer"] =
        static_cast<double>(selections) / static_cast<double>(state.iterations() * state.threads());
}

void transferLoop(benchmark::State& state, SpiDevice& device)
{
    uint8_t tx[payloadBytes] = {0x5A};
    uint8_t rx[payloadBytes];
    const uint64_t selectionsBefore = chassis().devices.multiplexer->selectionCount();
    for (auto _ : state) {
        if (device.transfer8(tx, rx, payloadBytes).failed()) {
            state.SkipWithError("transfer failed");
            break;
        }
        benchmark::DoNotOptimize(rx);
    }
    state.SetItemsProcessed(state.iterations());
    countSelections(state, selectionsBefore);
}

// Thread i uses controller i; Threads(1) stays on controller 0.
void BM_BareController(benchmark::State& state)
{
    Chassis& c = chassis();
    SpiDevice device(&c.controllers[state.thread_index() % 2], &c.config);
    transferLoop(state, device);
}
BENCHMARK(BM_BareController)->Threads(1)->Threads(2)->UseRealTime();

// One channel: after the first transfer every selection is a repeat and costs no request.
// Threads(2): one per controller, both on channel 3, so they share only the lock.
void BM_MultiplexedSameChannel(benchmark::State& state)
{
    Chassis& c = chassis();
    MultiplexedSpiBus bus(&c.controllers[state.thread_index() % 2], &c.multiplexer, 3);
    SpiDevice device(&bus, &c.config);
    transferLoop(state, device);
}
BENCHMARK(BM_MultiplexedSameChannel)->Threads(1)->Threads(2)->UseRealTime();

// Every transfer changes the channel: one driver request and the settling pause each.
void BM_MultiplexedAlternatingChannels(benchmark::State& state)
{
    Chassis& c = chassis();
    MultiplexedSpiBus busA(&c.controllers[0], &c.multiplexer, 3);
    MultiplexedSpiBus busB(&c.controllers[0], &c.multiplexer, 4);
    SpiDevice deviceA(&busA, &c.config);
    SpiDevice deviceB(&busB, &c.config);
    uint8_t tx[payloadBytes] = {0x5A};
    uint8_t rx[payloadBytes];
    bool useA = true;
    const uint64_t selectionsBefore = c.devices.multiplexer->selectionCount();
    for (auto _ : state) {
        if ((useA ? deviceA : deviceB).transfer8(tx, rx, payloadBytes).failed()) {
            state.SkipWithError("transfer failed");
            break;
        }
        useA = !useA;
        benchmark::DoNotOptimize(rx);
    }
    state.SetItemsProcessed(state.iterations());
    countSelections(state, selectionsBefore);
}
BENCHMARK(BM_MultiplexedAlternatingChannels)->UseRealTime();

// One thread per controller, each on a channel of its own: every hand-over of the lock
// re-selects, so the two controllers run one at a time with a pause between.
void BM_MultiplexedChannelPerController(benchmark::State& state)
{
    Chassis& c = chassis();
    const int controller = state.thread_index() % 2;
    MultiplexedSpiBus bus(&c.controllers[controller], &c.multiplexer, 3 + static_cast<uint32_t>(controller));
    SpiDevice device(&bus, &c.config);
    transferLoop(state, device);
}
BENCHMARK(BM_MultiplexedChannelPerController)->Threads(2)->UseRealTime();

} // namespace

// A room's switch of every output of a 64x64 VIDEO crosspoint in one batch (a DisconnectAllSrc
// and a Connect per output), with the switch delay at 0 and chips and I/O side that do nothing:
// the cost of the crosspoint engine itself, and the heap allocations it makes per batch.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "crosspoint/CrosspointHardwareInterface.hpp"
#include "crosspoint/LogicalCrosspoint.hpp"
#include "crosspoint/LogicalPort.hpp"
#include "crosspoint/PhysicalCrosspoint.hpp"
#include "crosspoint/PortConfigInterface.hpp"
#include "crosspoint/VideoLayer.hpp"
#include "crosspoint/XpPropertyUpdateInterface.hpp"
#include "crosspoint/XpSwitchWaitTimeGetter.hpp"

// The sanitizers bring their own operator new: counting is left to the plain build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZR2S_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ZR2S_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef ZR2S_COUNT_ALLOCATIONS
#define ZR2S_COUNT_ALLOCATIONS 1
#endif

namespace {

std::atomic<uint64_t> allocations{0};

} // namespace

#if ZR2S_COUNT_ALLOCATIONS
// Every heap allocation of the program passes here. Kept out of line: inlined into a caller,
// the malloc/free pairing below draws a false mismatched-new-delete warning.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    void* memory = std::malloc(size != 0 ? size : 1);
    if (memory == nullptr) {
        std::abort();
    }
    return memory;
}

[[gnu::noinline]] void operator delete(void* memory) noexcept
{
    std::free(memory);
}

[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
#endif

class PortConfig {};

namespace {

constexpr uint16_t kPorts = 64;

class IdleChips : public CrosspointHardwareInterface {
public:
    const uint8_t* getInputStates() override { return states_; }
    uint32_t getInputCount() override { return kPorts; }
    uint32_t getOutputCount() override { return kPorts; }
    void connect(uint32_t input, uint32_t output) override { benchmark::DoNotOptimize(input + output); }
    void disconnect(uint32_t input, uint32_t output) override { benchmark::DoNotOptimize(input + output); }
    void commit() override {}
    void setInputEnabled(uint32_t, bool) override {}

private:
    uint8_t states_[kPorts] = {};
};

class IdleIoSide : public PortConfigInterface {
public:
    const PortConfig& getPortConfig(PortDirection, uint16_t) override { return config_; }
    void setPortConfig(PortDirection, uint16_t number, const PortConfig* config) override
    {
        benchmark::DoNotOptimize(config);
        benchmark::DoNotOptimize(number);
    }
    void prepareSwitch(PortDirection, uint16_t number) override { benchmark::DoNotOptimize(number); }

private:
    PortConfig config_;
};

class NoDelay : public XpSwitchWaitTimeGetter {
public:
    int getSwitchWaitTimeMs() override { return 0; }
};

class IdleXpNode : public XpPropertyUpdateInterface {
public:
    void updateDestinationPortStatus(LayerType) override { ++calls; }
    void updateSourcePortStatus(LayerType) override { ++calls; }
    void updateDestinationConnectionStatus(LayerType) override { ++calls; }
    void updateSourcePortGuiStatus(LayerType) override { ++calls; }
    void updateDestinationPortGuiStatus(LayerType) override { ++calls; }
    void endUpdate() override { ++calls; }
    long calls = 0;
};

// A room that shows every port, as the router room does.
class Room : public LogicalCrosspoint {
public:
    Room(PhysicalCrosspoint& crosspoint) : LogicalCrosspoint("MEDIA", crosspoint.getLayer())
    {
        setPropertyUpdateInterface(&xp);
        for (PortDirection direction : {PortDirection::Input, PortDirection::Output}) {
            for (uint16_t number = 1; number <= kPorts; ++number) {
                PhysicalPort* physical = crosspoint.getPort(direction, number, 0);
                ports_.push_back(std::make_unique<LogicalPort>(direction, number, this));
                ports_.back()->setPhysicalPort(physical);
                physical->addLogicalPort(ports_.back().get());
            }
        }
    }
    void onPhysicalConnectionChanged(bool connected, LogicalPort*, LogicalPort*) override
    {
        benchmark::DoNotOptimize(connected);
    }
    IdleXpNode xp;

private:
    std::vector<std::unique_ptr<LogicalPort>> ports_;
};

void switchAllOutputs(benchmark::State& state, bool withRoom)
{
    IdleChips chips;
    IdleIoSide ioSide;
    NoDelay noDelay;
    auto layer = std::make_unique<VideoLayer>(nullptr, nullptr);
    layer->setHardware(&chips);
    layer->setSwitchWaitTimeGetter(&noDelay);
    VideoLayer::portConfigInterface = &ioSide;
    PhysicalCrosspoint crosspoint(std::move(layer), kPorts, kPorts);
    std::unique_ptr<Room> room = withRoom ? std::make_unique<Room>(crosspoint) : nullptr;

    // Two batches that route every output to a different input, used in turn.
    PhysicalCrosspointOperationList batches[2];
    for (int b = 0; b < 2; ++b) {
        for (uint16_t output = 1; output <= kPorts; ++output) {
            PhysicalPort* destination = crosspoint.getPort(PortDirection::Output, output, 0);
            const uint16_t input = static_cast<uint16_t>((output + b * 7) % kPorts + 1);
            batches[b].emplace_back(PhysicalCrosspointOperation::DisconnectAllSrc, destination);
            batches[b].emplace_back(PhysicalCrosspointOperation::Connect,
                                    crosspoint.getPort(PortDirection::Input, input, 0), destination);
        }
    }
    // Warm up: the first batches size the engine's reusable storage.
    for (int b = 0; b < 4; ++b) {
        crosspoint.execute(batches[b % 2]);
    }

    const uint64_t before = allocations.load();
    uint64_t batchCount = 0;
    for (auto _ : state) {
        const Qx3ErrorCode result = crosspoint.execute(batches[batchCount % 2]);
        benchmark::DoNotOptimize(result);
        ++batchCount;
    }
    const uint64_t made = allocations.load() - before;
    state.SetItemsProcessed(static_cast<int64_t>(batchCount) * 2 * kPorts);
    if (ZR2S_COUNT_ALLOCATIONS) {
        state.counters["allocs_per_batch"] = batchCount > 0 ? static_cast<double>(made) / batchCount : 0;
    }
    state.counters["outputs_per_batch"] = kPorts;
    room.reset();
    VideoLayer::portConfigInterface = nullptr;
}

void BM_VideoBatchSwitch64(benchmark::State& state)
{
    switchAllOutputs(state, false);
}
BENCHMARK(BM_VideoBatchSwitch64);

// The same with a room showing every port: connection changes forwarded and XP nodes told.
void BM_VideoBatchSwitch64WithRoom(benchmark::State& state)
{
    switchAllOutputs(state, true);
}
BENCHMARK(BM_VideoBatchSwitch64WithRoom);

} // namespace

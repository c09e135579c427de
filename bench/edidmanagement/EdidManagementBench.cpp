// The EDID management's costs: its init (factory synthesis plus loading the stored slots) on
// the smallest and the largest frame against the synthesis alone; a display's EDID stored and
// re-emulated to 1 and 8 inputs, on disk and on tmpfs, against one persistent property SET; and
// how long a 100-pair copy holds the management lock, which a dynamic write from the I/O thread
// waits out (the I/O thread's watchdog allows 200 ms).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Log/Log.hpp"
#include "edid/EdidDatabaseModels.hpp"
#include "edid/EdidManagement.hpp"
#include "edid/FactoryEdidSynthesis.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "nodes/Database.hpp"
#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/PropertyDatabaseModel.hpp"
#include "nodes/PropertyInteger.hpp"

namespace {

class CountingLog : public Log {
public:
    void log(int, const char*, uint32_t, const char*, ...) override { ++lines; }
    int lines = 0;
};

// The settings store with the EDID models in a fresh directory below parent, used as the
// daemon's root.
class BenchStore {
public:
    explicit BenchStore(const char* parent)
    {
        std::string pattern = std::string(parent) + "/zr2s-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        directory_ = pattern;
        setenv("ZR2S_ROOT", directory_.c_str(), 1);
        mkdir((directory_ + "/root").c_str(), 0700);
        PropertyPersistence::setLog(&log);
        ok_ = database_.open(Database::settingsFile, false, nullptr, false) == 0 &&
              properties_.init(database_) == 0 && edids_.init(database_) == 0 &&
              displayIds_.init(database_) == 0;
        PropertyDatabaseModel::setGlobal(&properties_);
        EdidDatabaseModel::setGlobal(&edids_);
        DisplayIdDatabaseModel::setGlobal(&displayIds_);
    }
    ~BenchStore()
    {
        DisplayIdDatabaseModel::setGlobal(nullptr);
        EdidDatabaseModel::setGlobal(nullptr);
        PropertyDatabaseModel::setGlobal(nullptr);
        PropertyPersistence::setLog(nullptr);
        unsetenv("ZR2S_ROOT");
        if (!directory_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(directory_, ignored);
        }
    }
    bool ok() const { return ok_; }

    CountingLog log;

private:
    std::string directory_;
    Database database_;
    PropertyDatabaseModel properties_;
    EdidDatabaseModel edids_;
    DisplayIdDatabaseModel displayIds_;
    bool ok_ = false;
};

// The input boards, taking every write at once.
class AcceptingWriter : public EdidStorageWriteInterface {
public:
    ErrorCode write(uint32_t, const EdidHandle&) override { return ErrorCode::success; }
    void addWriteCallback(EdidStorageWriteCallbackInterface*) override {}
};

// A management under a root node, as the boot makes it.
struct Device {
    Device(uint32_t inputs, uint32_t outputs)
        : management(std::make_shared<EdidManagement>(100, outputs, inputs, productFactoryEdids,
                                                      productFactoryEdidCount, EdidManagement::defaultEdid))
    {
        management->setLog(&log);
        root.addChild(management);
    }
    ~Device() { root.removeChild(management); }

    CountingLog log;
    Qx3Node root{""};
    std::shared_ptr<EdidManagement> management;
};

const char* const places[] = {"/var/tmp", "/dev/shm"};

// Argument: the frame row (1 the 8x8 frame, 17 the 48x48 frame); tmpfs.
void initOnFrame(benchmark::State& state)
{
    BenchStore store(places[1]);
    const FrameDescriptor* frame = frameDescriptorOfRow(static_cast<unsigned>(state.range(0)));
    if (!store.ok() || frame == nullptr) {
        state.SkipWithError("cannot open the settings store or find the frame");
        return;
    }
    for (auto _ : state) {
        Device device(frame->videoInputCount(), frame->videoOutputCount());
        if (device.management->init(true).failed()) {
            state.SkipWithError("init failed");
            return;
        }
    }
    state.SetLabel("row " + std::to_string(state.range(0)));
}
BENCHMARK(initOnFrame)->Arg(1)->Arg(17)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 100 built-in EDIDs synthesized into one buffer each.
void synthesisAlone(benchmark::State& state)
{
    uint8_t bytes[kEdidBufferSize];
    EdidHandle edid;
    edidInit(edid, bytes);
    const FactoryEdidParams params("QXR", 1);
    for (auto _ : state) {
        for (uint32_t i = 0; i < productFactoryEdidCount; ++i) {
            synthesizeFactoryEdid(params, edid, productFactoryEdids[i]);
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(synthesisAlone)->Unit(benchmark::kMillisecond);

// Arguments: inputs emulating D1 (1 or 8), place (0 disk, 1 tmpfs). Two displays take turns, so
// every write changes the slot's texts.
void writeDynamicEdid(benchmark::State& state)
{
    BenchStore store(places[state.range(1)]);
    if (!store.ok()) {
        state.SkipWithError("cannot open the settings store");
        return;
    }
    Device device(8, 8);
    AcceptingWriter boards;
    if (device.management->init(true).failed() ||
        device.management->setInputPortWriteInterface(boards).failed() ||
        device.management->switchAll(EdidTypeDynamic, 0).failed()) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (uint32_t input = static_cast<uint32_t>(state.range(0)); input < 8; ++input) {
        device.management->switchPort(EdidTypeFactory, 47, input, true);
    }
    EdidHandle* displays[] = {device.management->getEdid(EdidTypeFactory, 47),
                              device.management->getEdid(EdidTypeFactory, 0)};
    size_t turn = 0;
    for (auto _ : state) {
        if (device.management->writeDynamicEdid(0, *displays[++turn % 2]).failed()) {
            state.SkipWithError("write failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::string(places[state.range(1)]) + ", " + std::to_string(state.range(0)) + " inputs");
}
BENCHMARK(writeDynamicEdid)
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({1, 1})
    ->Args({8, 1})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// Argument: place. The baseline: one stored property changed.
void persistentSet(benchmark::State& state)
{
    BenchStore store(places[state.range(0)]);
    if (!store.ok()) {
        state.SkipWithError("cannot open the settings store");
        return;
    }
    Qx3Node root("");
    Qx3Node node("VIDEO");
    PropertyDatabaseContainer<PropertyInteger> level("Level", 0);
    root.addChild(&node);
    node.addProperty(&level);
    int32_t value = 0;
    for (auto _ : state) {
        level.setValue(++value);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(places[state.range(0)]);
    node.removeProperty(&level);
    root.removeChild(&node);
}
BENCHMARK(persistentSet)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Argument: place. The copy method holds the management lock over its whole list: this is the
// longest a dynamic write from the I/O thread waits.
void lockHeldOverHundredPairCopy(benchmark::State& state)
{
    BenchStore store(places[state.range(0)]);
    if (!store.ok()) {
        state.SkipWithError("cannot open the settings store");
        return;
    }
    Device device(8, 8);
    if (device.management->init(true).failed()) {
        state.SkipWithError("init failed");
        return;
    }
    std::string lists[2];
    for (int slot = 1; slot <= 100; ++slot) {
        lists[0] += "F48:U" + std::to_string(slot) + ";";
        lists[1] += "F1:U" + std::to_string(slot) + ";";
    }
    char result[16];
    size_t turn = 0;
    for (auto _ : state) {
        if (device.management->callMethod("copy", lists[++turn % 2].c_str(), result, sizeof result) != 0) {
            state.SkipWithError("copy failed");
            return;
        }
    }
    state.SetLabel(std::string(places[state.range(0)]) + ", against the 200 ms watchdog");
}
BENCHMARK(lockHeldOverHundredPairCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Cost of a persistent property change (one synchronous SQLite write) on disk and on tmpfs,
// against the same change of a plain in-memory property, so the fsync cost shows.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Log/Log.hpp"
#include "nodes/AudioVolumeLogic.hpp"
#include "nodes/Database.hpp"
#include "nodes/McuAudioVolumeNode.hpp"
#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/PropertyDatabaseModel.hpp"
#include "nodes/PropertyInteger.hpp"
#include "nodes/Qx3DatabaseTranslatorNode.hpp"
#include "nodes/Qx3Node.hpp"

namespace {

// Every call counts as one line, whatever the level. The benchmarks read any line after the loop
// as a failed save.
class CountingLog : public Log {
public:
    void log(int, const char*, uint32_t, const char*, ...) override { ++lines; }
    int lines = 0;
};

// A settings store in a fresh directory below parent, used as the daemon's root.
class BenchStore {
public:
    // mkdtemp fills in the XXXXXX of the pattern in place. If it fails, the constructor returns
    // with ok_ false and directory_ empty, so the destructor removes nothing.
    explicit BenchStore(const char* parent)
    {
        std::string pattern = std::string(parent) + "/zr2s-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        directory_ = pattern;
        // The root goes into the environment before the store opens below, so the open sees this
        // directory.
        setenv("ZR2S_ROOT", directory_.c_str(), 1);
        mkdir((directory_ + "/root").c_str(), 0700);
        PropertyPersistence::setLog(&log);
        // ok_ is true only when both calls return 0. The && means init runs only after a
        // successful open.
        ok_ =
            database_.open(Database::settingsFile, false, nullptr, false) == 0 && model_.init(database_) == 0;
        // The model becomes global even when ok_ is false. The destructor clears it in either
        // case.
        PropertyDatabaseModel::setGlobal(&model_);
    }
    ~BenchStore()
    {
        // The global model and the log are cleared before the members are destroyed. remove_all
        // takes an error_code, so a failed removal does not throw.
        PropertyDatabaseModel::setGlobal(nullptr);
        PropertyPersistence::setLog(nullptr);
        unsetenv("ZR2S_ROOT");
        if (!directory_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(directory_, ignored);
        }
    }
    bool ok() const { return ok_; }

    // This is public so the benchmarks can read lines after their loops.
    CountingLog log;

private:
    std::string directory_;
    Database database_;
    PropertyDatabaseModel model_;
    bool ok_ = false;
};

// The index is state.range(0), which is only ever 0 or 1 through Arg(0) and Arg(1).
const char* const places[] = {"/var/tmp", "/dev/shm"};

// This is the baseline: the same tree and the same changes as persistentSet, but on a property
// with no storage.
void plainSet(benchmark::State& state)
{
    Qx3Node root("");
    Qx3Node node("VIDEO");
    PropertyInteger level("Level", 0);
    root.addChild(&node);
    node.addProperty(&level);
    int32_t value = 0;
    for (auto _ : state) {
        // The pre-increment gives each call a value different from the last one, so every set is a
        // change.
        level.setValue(++value);
    }
    state.SetItemsProcessed(state.iterations());
    // The property and the node are detached in the reverse order of adding them.
    node.removeProperty(&level);
    root.removeChild(&node);
}
BENCHMARK(plainSet);

// Argument: 0 disk (/var/tmp), 1 tmpfs (/dev/shm).
void persistentSet(benchmark::State& state)
{
    // store is declared first, so it is destroyed last, after the tree built on its model.
    BenchStore store(places[state.range(0)]);
    if (!store.ok()) {
        state.SkipWithError("cannot open the settings store");
        return;
    }
    state.SetLabel(places[state.range(0)]);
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
    if (store.log.lines != 0) {
        state.SkipWithError("saves failed");
    }
    node.removeProperty(&level);
    root.removeChild(&node);
}
// Real time is used because a synchronous write waits on the device rather than on the CPU.
BENCHMARK(persistentSet)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

class SilentAudio final : public AudioVolumeLogic::Callback {
public:
    void applyVolume(float, float) override {}
    void applyMute(bool) override {}
    void applyGain(float) override {}
    // These are fixed limits: volume from -95.625 to 0 dB in steps of 0.375 dB, and gain from -12
    // to 35 dB.
    float minVolumedB() override { return -95.625f; }
    float maxVolumedB() override { return 0.0f; }
    float minGaindB() override { return -12.0f; }
    float maxGaindB() override { return 35.0f; }
    float volumeStepdB() override { return 0.375f; }
};

// A QX3 SET of a stored audio volume: the container and the node's change hook both save,
// and the node reports the percentage, which saves as well.
void persistentTranslatorSet(benchmark::State& state)
{
    BenchStore store(places[state.range(0)]);
    if (!store.ok()) {
        state.SkipWithError("cannot open the settings store");
        return;
    }
    state.SetLabel(places[state.range(0)]);
    SilentAudio hardware;
    AudioVolumeLogic logic(&hardware);
    logic.configure();
    Mcu::AudioVolumeNode board(&logic, true, true);
    Qx3Node root("");
    Qx3DatabaseTranslatorNode audio("AUDIO", nullptr);
    root.addChild(&audio);
    audio.attach(&board);
    audio.loadAll();
    char value[Property::textBufferSize];
    int step = 0;
    for (auto _ : state) {
        // 1 + step % 50 runs from 1 to 50. Step 1 gives "-2", step 49 gives "-50" and step 50
        // gives "-1", so consecutive values always differ.
        std::snprintf(value, sizeof value, "-%d", 1 + (++step % 50));
        audio.setProperty("VolumedB", value, 3, sizeof value);
    }
    state.SetItemsProcessed(state.iterations());
    if (store.log.lines != 0) {
        state.SkipWithError("saves failed");
    }
    // audio is detached while board and logic still exist. Those two are destroyed after it.
    root.removeChild(&audio);
}
BENCHMARK(persistentTranslatorSet)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

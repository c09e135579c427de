// How long a preset save holds the crosspoint lock (its whole transaction, whose commit syncs
// the settings file), on a disk directory and on tmpfs, and what that costs a switch sent
// meanwhile: the latency of switches made in a loop on a second thread, alone and while saves
// run. Router room of a 48x48 frame, no chips, no switch delay.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "BenchRoom.hpp"
#include "rooms/PresetNameNode.hpp"
#include "rooms/PresetNode.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double microseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::micro>(duration).count();
}

struct Figures {
    double median = 0;
    double p99 = 0;
    double maximum = 0;
};

Figures figures(std::vector<double> values)
{
    Figures out;
    if (values.empty()) {
        return out;
    }
    std::sort(values.begin(), values.end());
    out.median = values[values.size() / 2];
    out.p99 = values[std::min(values.size() - 1, values.size() * 99 / 100)];
    out.maximum = values.back();
    return out;
}

// Switches O1 back and forth until stop, each one timed.
std::vector<double> switchLoop(LogicalCrosspoint& video, const std::atomic<bool>& stop)
{
    std::vector<double> latencies;
    bool odd = false;
    while (!stop.load()) {
        odd = !odd;
        const auto start = Clock::now();
        video.xpSwitch(String(odd ? "I5:O1" : "I6:O1"));
        latencies.push_back(microseconds(Clock::now() - start));
    }
    return latencies;
}

void measure(const char* label, const char* base, int saves)
{
    BenchRoom room(48, base);
    if (!room.ok()) {
        std::printf("%s: the room could not be built below %s\n", label, base);
        return;
    }
    if (room.room().getPresetNode()->createPreset("P", {"VIDEO"}) != 0) {
        std::printf("%s: no preset\n", label);
        return;
    }
    PresetNameNode* preset = nullptr;
    room.room().findPreset("P", preset);

    // Switches alone, for the same time the saves will take at most.
    std::atomic<bool> stop{false};
    std::vector<double> alone;
    std::thread baseline([&] { alone = switchLoop(room.video(), stop); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
    baseline.join();

    // Saves 5 ms apart, each with a changed O2 so that both texts are written, while switches
    // run.
    stop = false;
    std::vector<double> during;
    std::thread switcher([&] { during = switchLoop(room.video(), stop); });
    std::vector<double> holds;
    for (int index = 0; index < saves; ++index) {
        room.video().xpSwitch(String(index % 2 == 0 ? "I2:O2" : "I3:O2"));
        const auto start = Clock::now();
        if (preset->save() != 0) {
            std::printf("%s: save failed\n", label);
        }
        holds.push_back(microseconds(Clock::now() - start));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop = true;
    switcher.join();

    const Figures hold = figures(holds);
    const Figures quiet = figures(alone);
    const Figures busy = figures(during);
    std::printf("%-6s save (lock held)  median %9.1f us  p99 %9.1f us  max %9.1f us  (%d saves)\n", label,
                hold.median, hold.p99, hold.maximum, saves);
    std::printf("%-6s switch alone      median %9.1f us  p99 %9.1f us  max %9.1f us  (%zu switches)\n", label,
                quiet.median, quiet.p99, quiet.maximum, alone.size());
    std::printf("%-6s switch in saves   median %9.1f us  p99 %9.1f us  max %9.1f us  (%zu switches)\n", label,
                busy.median, busy.p99, busy.maximum, during.size());
}

} // namespace

int main(int argc, char** argv)
{
    const int saves = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    const char* disk = argc > 2 ? argv[2] : "/var/tmp";
    measure("disk", disk, saves);
    measure("tmpfs", "/dev/shm", saves);
    return 0;
}

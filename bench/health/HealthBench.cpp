// The health units' periodic work on the simulated 48x48 chassis (frame row 17), in
// microseconds, p50 / p99 / max over many samples, each figure also as a share of the 100 ms
// period the timer service gives its 100 ms callbacks.
//
// Timer pass: what the timer thread does in the second where everything is due: both HEALTH
// refreshes (the control unit's sysfs files; the fan controller's three temperatures and two
// rails and the four crosspoint chips' temperatures over the simulated I2C and SPI buses),
// one buzzer unit (a pattern keeps the line changing every unit) and one live LED tick; then
// the 100 ms pass (buzzer and LED alone); then a bare tick (an empty callback), measured the
// same way in the same run, as the floor of the harness.
//
// Fan update: the run loop's call of the fan curve without a duty change, with one (test mode,
// step 1: each call moves all three duties, so three settings are stored and three PWM
// registers written), and a SET of one fan duty as a client makes it, with the settings
// database on tmpfs (/dev/shm) and on disk (the system's temporary directory).
//
// Usage: bench_health [samples] (default 500). Needs no privileges; lays its simulated root out
// in throw-away directories.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Bus/I2cDevice.hpp"
#include "Bus/LinuxI2cBus.hpp"
#include "Bus/LinuxSpiBus.hpp"
#include "Gpio/GpioBusPin.hpp"
#include "Log/Log.hpp"
#include "ManualTimerService.hpp"
#include "System/DeviceFactory.hpp"
#include "app/EzrGpio.hpp"
#include "app/SpiMultiplexerDevice.hpp"
#include "crosspoint/adapters/EzrCrosspointM21x48.hpp"
#include "hardware/Emc2300.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "hardware/health/EzrBuzzer.hpp"
#include "hardware/health/EzrCecuHealthNode.hpp"
#include "hardware/health/EzrHsmbFanControl.hpp"
#include "hardware/health/EzrHsmbHealthNode.hpp"
#include "hardware/health/EzrLiveLedService.hpp"
#include "nodes/Database.hpp"
#include "nodes/PropertyDatabaseContainer.hpp"
#include "nodes/PropertyDatabaseModel.hpp"
#include "nodes/Qx3Node.hpp"

namespace {

constexpr double periodUs = 100000.0;
constexpr unsigned frameRow = 17;

class QuietLog : public Log {
public:
    void log(int, const char*, uint32_t, const char*, ...) override {}
};

class EmptyCallback : public TimerService::CallbackInterface {
public:
    void onTimer() override { calls.fetch_add(1, std::memory_order_relaxed); }
    std::atomic<unsigned> calls{0};
};

double nowUs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

void report(const char* what, std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double share) { return samples[static_cast<size_t>(share * (samples.size() - 1))]; };
    const double p50 = at(0.5);
    const double p99 = at(0.99);
    const double max = samples.back();
    std::printf("%-34s p50 %9.1f us (%6.3f%%)  p99 %9.1f us (%6.3f%%)  max %9.1f us (%6.3f%%)\n", what, p50,
                100.0 * p50 / periodUs, p99, 100.0 * p99 / periodUs, max, 100.0 * max / periodUs);
}

std::vector<double> sample(int count, const std::function<void(int)>& work)
{
    std::vector<double> samples;
    samples.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double start = nowUs();
        work(i);
        samples.push_back(nowUs() - start);
    }
    return samples;
}

std::string makeRoot(const char* parent)
{
    std::string pattern = std::string(parent) + "/zr2s-bench-health-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        return "";
    }
    return pattern;
}

void removeTree(const std::string& path)
{
    if (!path.empty()) {
        const std::string command = "rm -rf '" + path + "'";
        (void)std::system(command.c_str());
    }
}

// The settings store of one root, as the boot opens it.
struct Settings {
    explicit Settings(const std::string& root)
    {
        setenv("ZR2S_ROOT", root.c_str(), 1);
        const std::string directory = root + "/root";
        mkdir(root.c_str(), 0755);
        mkdir(directory.c_str(), 0755);
        ok = database.open(Database::settingsFile, false, nullptr, false) == 0 && model.init(database) >= 0;
        PropertyDatabaseModel::setGlobal(&model);
    }
    ~Settings() { PropertyDatabaseModel::setGlobal(nullptr); }

    Database database;
    PropertyDatabaseModel model;
    bool ok = false;
};

void benchFans(const char* label, const std::string& root, Emc2300& monitor, int samples, QuietLog& quiet)
{
    Settings settings(root);
    if (!settings.ok) {
        std::printf("%s: no settings database below %s\n", label, root.c_str());
        return;
    }
    PropertyPersistence::setLog(&quiet);
    auto parent = std::make_shared<Qx3Node>("HSMB");
    auto fans = std::make_shared<EzrHsmbFanControl>(&monitor);
    parent->addChild(fans);
    fans->loadSettings();
    EzrHsmbFanControl::resetCurve();
    for (int i = 0; i < 20; ++i) {
        fans->update(40.0f, 40.0f, 40.0f);
    }
    char name[96];
    std::snprintf(name, sizeof name, "fan update, no change (%s)", label);
    report(name, sample(samples, [&](int) { fans->update(40.0f, 40.0f, 40.0f); }));

    // Step 1.0 a call, from 0 to 255 and back: every call moves the three duties.
    char result[8];
    fans->callMethod("testMode", "30,50", result, sizeof result);
    std::snprintf(name, sizeof name, "fan update, duty change (%s)", label);
    report(name, sample(samples, [&](int i) {
               const bool up = (i / 200) % 2 == 0;
               fans->update(0.0f, 0.0f, up ? 60.0f : 20.0f);
           }));
    EzrHsmbFanControl::resetCurve();

    std::snprintf(name, sizeof name, "SET Fan1Pwm (%s)", label);
    report(name, sample(samples, [&](int i) {
               char value[8];
               std::snprintf(value, sizeof value, "%d", 100 + i % 2);
               fans->setProperty("Fan1Pwm", value, static_cast<uint32_t>(std::strlen(value)), sizeof value);
           }));
    parent->removeChild(fans);
    PropertyPersistence::setLog(nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    const int samples = argc > 1 ? std::max(10, std::atoi(argv[1])) : 500;
    const std::string simRoot = makeRoot("/dev/shm");
    const std::string diskRoot = makeRoot(P_tmpdir);
    if (simRoot.empty() || diskRoot.empty()) {
        std::fprintf(stderr, "cannot make the throw-away roots\n");
        return 1;
    }
    setenv("ZR2S_ROOT", simRoot.c_str(), 1);
    setenv("ZR2S_SIM_FRAME", std::to_string(frameRow).c_str(), 1);
    installDeviceFactory();
    selectFrameDescriptor(frameDescriptorOfRow(frameRow)->partNumber);

    QuietLog quiet;
    LinuxI2cBus i2c;
    LinuxSpiBus spi0;
    LinuxSpiBus spi1;
    SpiMultiplexerDevice multiplexer(&quiet);
    if (i2c.open("/dev/i2c-0") != 0 || spi0.open("/dev/spidev1.0") != 0 || spi1.open("/dev/spidev1.1") != 0 ||
        multiplexer.open("/dev/spimux") != 0) {
        std::fprintf(stderr, "the simulated buses did not open\n");
        return 1;
    }
    EzrGpio gpio(&quiet);
    GpioBusPin updateLine(&gpio, 5);
    GpioBusPin buzzerLine(&gpio, 4);
    I2cDevice monitorDevice(&i2c, 0x5C, &Emc2300::transferOptions);
    Emc2300 monitor(&monitorDevice);
    (void)monitor.init();

    ManualTimerService timers; // registrations only: the passes are driven below
    auto hsmbNode = std::make_shared<Qx3Node>("HSMB");
    EzrCrosspointM21x48 chips(&spi0, &spi1, &multiplexer, &updateLine, hsmbNode.get(), timers, &quiet);
    if (!chips.configure()) {
        std::fprintf(stderr, "the simulated crosspoint chips were not configured\n");
        return 1;
    }
    EzrCecuHealthNodeMultiU cecu(timers, &quiet);
    EzrHsmbHealthNode48x48 hsmb(&monitor, timers, &quiet);
    hsmb.setCrosspoint(&chips);
    EzrBuzzer buzzer(&buzzerLine, timers, &quiet);
    EzrLiveLedService led(timers);
    EmptyCallback empty;

    std::printf("bench_health: frame row %u, %d samples, shares of the %.0f ms period\n", frameRow, samples,
                periodUs / 1000.0);
    // Warm-up: first reads open files and fill caches.
    cecu.refresh();
    hsmb.refresh();
    const auto keepBuzzing = [&](int i) {
        if (buzzer.queuedUnits() < 10) {
            buzzer.play(i % 2 == 0 ? "1010101010" : "0101010101", false);
        }
    };
    report("timer pass, all due", sample(samples, [&](int i) {
               keepBuzzing(i);
               cecu.refresh();
               hsmb.refresh();
               buzzer.onTimer();
               led.onTimer();
           }));
    report("  HEALTH refresh, control unit", sample(samples, [&](int) { cecu.refresh(); }));
    report("  HEALTH refresh, switching board", sample(samples, [&](int) { hsmb.refresh(); }));
    report("100 ms pass (buzzer, LED)", sample(samples, [&](int i) {
               keepBuzzing(i);
               buzzer.onTimer();
               led.onTimer();
           }));
    report("bare tick", sample(samples, [&](int) { empty.onTimer(); }));

    benchFans("tmpfs", simRoot + "/fans", monitor, samples, quiet);
    benchFans("disk", diskRoot, monitor, samples, quiet);

    setenv("ZR2S_ROOT", simRoot.c_str(), 1);
    removeTree(diskRoot);
    // The simulation's control socket and system log live below the tmpfs root until exit.
    std::fflush(stdout);
    _exit(0);
}

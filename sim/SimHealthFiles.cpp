/*
 * Builds the control unit's sensor and output files below the root directory and the cecu command
 * that rewrites them. HealthWorld holds the root and one default per sensor file, in the order of
 * files[], so one index picks both a path and its default. layOut writes only what is absent, and
 * command writes single numbers through written. installSimHealthFiles creates one HealthWorld for
 * the process, lays the files out on every call and, on an i.MX6, also puts the STMPE model on a
 * fake bus 1.
 */
#include "SimHealthFiles.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <linux/i2c.h>
#include <memory>
#include <vector>

#include "DeviceRouter.hpp"
#include "FakeI2cAdapter.hpp"
#include "SimControl.hpp"
#include "SimSystemText.hpp"
#include "StmpeModel.hpp"
#include "System/RootPath.hpp"
#include "hardware/FrameDescriptor.hpp"
#include "hardware/SocDetection.hpp"

namespace {

// 4095 counts span 3.3 V, so 1.8 V comes to about 2234 counts.
constexpr double voltsPerCount = 3.3 / 4095.0;
// The 5 V rail is read as the difference of two converter inputs: the lower one is fixed here.
constexpr unsigned railReferenceCounts = 1000;

struct HealthFile {
    const char* name;
    const char* path;
};

constexpr HealthFile files[] = {
    {"zone", "/sys/class/thermal/thermal_zone0/temp"},
    {"adc1.1", "/sys/devices/platform/soc/soc:aips-bus@40080000/400bb000.adc/iio:device1/in_voltage1_raw"},
    {"adc1.3", "/sys/devices/platform/soc/soc:aips-bus@40080000/400bb000.adc/iio:device1/in_voltage3_raw"},
    {"adc1.5", "/sys/devices/platform/soc/soc:aips-bus@40080000/400bb000.adc/iio:device1/in_voltage5_raw"},
    {"adc0.3", "/sys/devices/platform/soc/soc:aips-bus@40000000/4003b000.adc/iio:device0/in_voltage3_raw"},
};
constexpr const char* outputFiles[] = {"/sys/class/backlight/backlight/brightness",
                                       "/sys/class/leds/live/brightness",
                                       "/sys/class/leds/live-v12/brightness"};

const char* const cecuUsage =
    "ERR usage: cecu temp <degrees> | cecu zone <degrees> | cecu rail 5v0|core <mV> | "
    "cecu raw <file> <counts> | cecu file <file> absent|unreadable|present "
    "(files: zone adc1.1 adc1.3 adc1.5 adc0.3)";

// Rounds to the nearest count and clamps a negative result to 0; no upper limit is applied.
unsigned countsOfVolts(double volts)
{
    const double counts = std::lround(volts / voltsPerCount);
    return counts < 0 ? 0 : static_cast<unsigned>(counts);
}

// Creates each ancestor directory of the path but not its last part: for /r/a/b it makes /r and
// /r/a, accepting ones that already exist. The search starts at index 1 so the leading slash
// yields no empty prefix.
bool makeParents(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

// Replaces whatever stands at the path (a file, or the directory of "unreadable").
bool writeNumber(const std::string& path, unsigned long value)
{
    ::rmdir(path.c_str());
    // rmdir removes only an empty directory, which is what unreadable leaves; on a regular file it
    // fails and trunc then empties the file.
    std::ofstream out(path, std::ios::trunc);
    out << value << '\n';
    return static_cast<bool>(out);
}

// Keeps the root and one default number per entry of files[], in the same order, so written(i,
// defaults_[i]) restores file i.
class HealthWorld {
public:
    HealthWorld(std::string root, unsigned frameRow) : root_(std::move(root))
    {
        const FrameDescriptor* frame = frameDescriptorOfRow(frameRow);
        // A row without a descriptor gets the 1.8 V core of frame type 0; every other frame type
        // gets 1.2 V.
        const double core = frame != nullptr && frame->frameType != 0 ? 1.2 : 1.8;
        // Defaults by files[] index: zone 40000 millidegrees, thermistor counts for 40 C (2246),
        // core counts, then the 5 V pair of 1000 and 1000 plus 2873, the counts of 5 V scaled by
        // 9.4/20.3 (about 2.315 V).
        defaults_ = {40000, thermistorCountsOf(40.0), countsOfVolts(core), railReferenceCounts,
                     railReferenceCounts + countsOfVolts(5.0 / 20.3 * 9.4)};
    }

    // A default is written only where nothing stands at a path, so numbers set by commands or an
    // earlier run survive, and a directory left by unreadable counts as present. Output files
    // start at 0. The first failure ends the pass and is returned.
    std::string layOut() const
    {
        for (size_t i = 0; i < std::size(files); ++i) {
            const std::string path = root_ + files[i].path;
            if (!makeParents(path)) {
                return systemFailure(path);
            }
            if (::access(path.c_str(), F_OK) != 0 && !writeNumber(path, defaults_[i])) {
                return systemFailure(path);
            }
        }
        for (const char* file : outputFiles) {
            const std::string path = root_ + file;
            if (!makeParents(path)) {
                return systemFailure(path);
            }
            if (::access(path.c_str(), F_OK) != 0 && !writeNumber(path, 0)) {
                return systemFailure(path);
            }
        }
        return "";
    }

    std::string command(const SimControl::Arguments& arguments) const
    {
        if (arguments.size() == 2 && (arguments[0] == "temp" || arguments[0] == "zone")) {
            double degrees = 0;
            if (!parseDegrees(arguments[1], degrees)) {
                return "ERR bad temperature: " + arguments[1];
            }
            // temp turns degrees into thermistor counts for file 1, while zone writes rounded
            // millidegrees to file 0, so 40.5 becomes 40500.
            if (arguments[0] == "temp") {
                return written(1, thermistorCountsOf(degrees));
            }
            if (degrees < 0) {
                return "ERR the thermal zone reads no negative temperatures";
            }
            return written(0, static_cast<unsigned long>(std::lround(degrees * 1000.0)));
        }
        if (arguments.size() == 3 && arguments[0] == "rail") {
            unsigned long millivolts = 0;
            // Accepts up to 100000 mV; for core, 1200 mV gives 1489 counts.
            if (!parseControlNumber(arguments[2], 100000, millivolts)) {
                return "ERR bad millivolts: " + arguments[2];
            }
            const double volts = static_cast<double>(millivolts) / 1000.0;
            if (arguments[1] == "core") {
                return written(2, countsOfVolts(volts));
            }
            if (arguments[1] == "5v0") {
                // The reference input is written first so the pair's difference is the rail's
                // counts: 5000 mV leaves 1000 and 3873, a difference of 2873. If the first write
                // fails, the second input keeps its old value.
                const std::string answer = written(3, railReferenceCounts);
                return answer != "OK" ? answer
                                      : written(4, railReferenceCounts + countsOfVolts(volts / 20.3 * 9.4));
            }
            return cecuUsage;
        }
        if (arguments.size() == 3 && arguments[0] == "raw") {
            const int file = fileIndex(arguments[1]);
            unsigned long counts = 0;
            // Any count up to 0xFFFFFFFF is written as given, even beyond what a 3.3 V input could
            // produce.
            if (file < 0 || !parseControlNumber(arguments[2], 0xFFFFFFFF, counts)) {
                return cecuUsage;
            }
            return written(static_cast<size_t>(file), counts);
        }
        if (arguments.size() == 3 && arguments[0] == "file") {
            const int file = fileIndex(arguments[1]);
            if (file < 0) {
                return cecuUsage;
            }
            const std::string path = root_ + files[file].path;
            // Both removals are tried because either a file or the directory of unreadable may
            // stand there; the one that does not apply fails and its result is ignored.
            if (arguments[2] == "absent") {
                ::rmdir(path.c_str());
                ::unlink(path.c_str());
                return "OK";
            }
            if (arguments[2] == "unreadable") {
                // Opens, but every read fails: even root cannot read a directory as a file.
                ::unlink(path.c_str());
                // An existing entry (EEXIST), such as the directory of an earlier unreadable, is
                // answered with OK.
                return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST ? "OK"
                                                                           : "ERR " + systemFailure(path);
            }
            if (arguments[2] == "present") {
                // Restores the constructor's default; writeNumber first removes a directory left
                // by unreadable.
                return written(static_cast<size_t>(file), defaults_[static_cast<size_t>(file)]);
            }
        }
        // An unknown state word and every other shape of arguments end here with the usage text.
        return cecuUsage;
    }

private:
    static int fileIndex(const std::string& name)
    {
        for (size_t i = 0; i < std::size(files); ++i) {
            if (name == files[i].name) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    static bool parseDegrees(const std::string& word, double& degrees)
    {
        char* end = nullptr;
        errno = 0;
        degrees = std::strtod(word.c_str(), &end);
        // The whole word must be a number with no trailing text, strictly between -273 and 1000;
        // nan fails the range test.
        return end != word.c_str() && *end == '\0' && errno == 0 && degrees > -273.0 && degrees < 1000.0;
    }

    std::string written(size_t file, unsigned long value) const
    {
        const std::string path = root_ + files[file].path;
        return writeNumber(path, value) ? "OK" : "ERR " + systemFailure(path);
    }

    std::string root_;
    std::vector<unsigned long> defaults_;
};

// Creates the STMPE model and bus 1 on the first call only, and the static pointer keeps the model
// alive for the command. Later calls register nothing. Always returns empty.
std::string installStmpe(SimControl& control)
{
    static std::shared_ptr<StmpeModel> expander;
    if (!expander) {
        expander = std::make_shared<StmpeModel>();
        auto bus1 = std::make_shared<FakeI2cAdapter>(I2C_FUNC_I2C | I2C_FUNC_SMBUS_EMUL);
        bus1->attach(StmpeModel::Address7, expander);
        DeviceRouter::instance().registerDevice("/dev/i2c-1", bus1);
        control.registerCommand(
            "stmpe",
            [](const SimControl::Arguments& arguments) -> std::string {
                if (!arguments.empty()) {
                    return "ERR usage: stmpe";
                }
                // Reads two bits of the model's outputs: liveLed set and secondLed clear answers
                // OK on off.
                const uint8_t outputs = expander->outputs();
                std::string answer = (outputs & StmpeModel::liveLed) != 0 ? "OK on" : "OK off";
                answer += (outputs & StmpeModel::secondLed) != 0 ? " on" : " off";
                return answer;
            },
            ": the live LED expander's two LEDs, on or off (i.MX6 control units only)");
    }
    return "";
}

} // namespace

// Resistance is 47 kOhm at 25 C (298.15 K), where the two exponentials cancel, and varies with the
// constant 4108. The counts are of 3.3 V times R/(R + 20000). At 40 C this gives about 24.3 kOhm,
// 1.81 V and 2246 counts.
unsigned thermistorCountsOf(double degrees)
{
    const double resistance = 47000.0 * std::exp(-4108.0 / 298.15) * std::exp(4108.0 / (degrees + 273.15));
    return countsOfVolts(3.3 * resistance / (resistance + 20000.0));
}

std::string installSimHealthFiles(unsigned frameRow, SimControl& control)
{
    const std::string root = rootDirectory();
    // An empty root returns at once, so no path below / itself is written.
    if (root.empty()) {
        return "no ZR2S_ROOT: the health files live only below one";
    }
    // Lives until the process ends, as the command that uses it.
    static HealthWorld* world = nullptr;
    // The first call fixes root and frame row; a later call reuses that world and its defaults and
    // only lays the files out again.
    if (world == nullptr) {
        world = new HealthWorld(root, frameRow);
        control.registerCommand(
            "cecu", [](const SimControl::Arguments& arguments) { return world->command(arguments); },
            "temp <degrees> | zone <degrees> | rail 5v0|core <mV> | raw <file> <counts> | file <file> "
            "absent|unreadable|present: the control unit's sensor files (zone adc1.1 adc1.3 adc1.5 adc0.3)");
    }
    std::string error = world->layOut();
    // STMPE is installed only after a successful layout and only on an i.MX6 SoC.
    if (error.empty() && isImx6Soc()) {
        error = installStmpe(control);
    }
    return error;
}

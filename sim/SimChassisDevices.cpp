/*
 * Builds the control unit's device models for the chassis and wires each SPI adapter to the
 * routing target of its own controller. It then exposes the models through the device router and
 * through the gpio and mux control commands. installSimChassisDevices makes the one set on its
 * first successful call and adds its commands only then. Every call, later ones included, routes
 * the device paths again. The commands hold their own pointers to the models, so they reach the
 * same gpio driver and multiplexer that the paths serve.
 */
#include "SimChassisDevices.hpp"

#include <cerrno>

#include "DeviceRouter.hpp"
#include "SimControl.hpp"
#include "System/RootPath.hpp"

namespace {

constexpr const char* gpioPath = "/dev/ezrgpio";
constexpr const char* multiplexerPath = "/dev/spimux";
constexpr const char* memoryPath = "/dev/mem";

// The set that installSimChassisDevices makes; it stays null until a call finds a root directory.
SimChassisDevices* installed = nullptr;

} // namespace

// Only the memory needs the directory; the other members come from their default initializers.
// routing is declared before spi, so it exists when the loop attaches controllers 0 and 1 to its
// targets.
SimChassisDevices::SimChassisDevices(const std::string& simDirectory)
    : memory(std::make_shared<SimNvramMemory>(simDirectory))
{
    for (unsigned controller = 0; controller < 2; ++controller) {
        spi[controller]->attach(routing->target(controller));
    }
}

SimChassisDevices::~SimChassisDevices()
{
    // The adapters may outlive this set in the router; they must not reach the routing.
    for (const std::shared_ptr<FakeSpiAdapter>& adapter : spi) {
        adapter->attach(nullptr);
    }
}

// These are the same five paths that unregisterPaths removes. spi[0] and spi[1] keep the
// controller numbers the constructor attached them with.
void SimChassisDevices::registerPaths()
{
    DeviceRouter& router = DeviceRouter::instance();
    router.registerDevice(gpioPath, gpio);
    router.registerDevice(multiplexerPath, multiplexer);
    router.registerDevice(spiPaths[0], spi[0]);
    router.registerDevice(spiPaths[1], spi[1]);
    router.registerDevice(memoryPath, memory);
}

void SimChassisDevices::unregisterPaths()
{
    DeviceRouter& router = DeviceRouter::instance();
    for (const char* path : {gpioPath, multiplexerPath, spiPaths[0], spiPaths[1], memoryPath}) {
        router.unregisterDevice(path);
    }
}

namespace {

const char* const gpioUsage = "ERR usage: gpio <line 0-5> | gpio history [<count>]";
const char* const muxUsage = "ERR usage: mux | mux history [<count>] | mux refuse <count>";

// How many of the newest entries a history command answers with: all up to the cap, or the
// count asked for.
bool historyCount(const SimControl::Arguments& arguments, size_t& count)
{
    // "history" alone answers with the cap; "history 0" is accepted and answers "OK" with no
    // entries.
    count = SimChassisDevices::maxHistoryAnswer;
    if (arguments.size() == 1) {
        return true;
    }
    unsigned long asked = 0;
    // A count above the cap is refused, not clamped, so "history 300" gives the usage error, as
    // does a third word.
    if (arguments.size() != 2 ||
        !parseControlNumber(arguments[1], SimChassisDevices::maxHistoryAnswer, asked)) {
        return false;
    }
    count = asked;
    return true;
}

// "OK" and one word per entry, oldest first: <what>@<monotonic nanoseconds>.
template <typename Entry, typename Describe>
std::string historyAnswer(const std::vector<Entry>& history, size_t count, Describe describe)
{
    std::string answer = "OK";
    // With ten entries and a count of 3, first is 7 and entries 7 to 9 are answered; a count at or
    // above the size answers them all.
    const size_t first = history.size() > count ? history.size() - count : 0;
    for (size_t i = first; i < history.size(); ++i) {
        answer += ' ';
        answer += describe(history[i]);
        answer += '@';
        answer += std::to_string(history[i].at.count());
    }
    return answer;
}

} // namespace

void SimChassisDevices::registerCommands(SimControl& control)
{
    // The lambda keeps its own pointer to the driver, so the command reads the same model that
    // /dev/ezrgpio serves.
    control.registerCommand(
        "gpio",
        [gpioDriver = gpio](const SimControl::Arguments& arguments) -> std::string {
            size_t count = 0;
            if (!arguments.empty() && arguments[0] == "history") {
                if (!historyCount(arguments, count)) {
                    return gpioUsage;
                }
                return historyAnswer(gpioDriver->history(), count, [](const GpioLevelRecord& record) {
                    std::string word = std::to_string(record.line);
                    word += record.level ? ":1" : ":0";
                    return word;
                });
            }
            // Any other form must be one line number from 0 to lineCount - 1; hex such as 0x3 is
            // accepted too.
            unsigned long line = 0;
            if (arguments.size() != 1 ||
                !parseControlNumber(arguments[0], SimGpioDriver::lineCount - 1, line)) {
                return gpioUsage;
            }
            return gpioDriver->level(static_cast<unsigned>(line)) ? "OK 1" : "OK 0";
        },
        "<line> | history [<count>]: a GPIO driver line's level, or the newest requests as "
        "<line>:<level>@<monotonic ns>, oldest first");
    control.registerCommand(
        "mux",
        [multiplexerModel = multiplexer](const SimControl::Arguments& arguments) -> std::string {
            size_t count = 0;
            if (arguments.empty()) {
                const uint32_t channel = multiplexerModel->selected();
                return channel == SimSpiMultiplexer::noChannel ? "OK none" : "OK " + std::to_string(channel);
            }
            if (arguments[0] == "history") {
                if (!historyCount(arguments, count)) {
                    return muxUsage;
                }
                return historyAnswer(
                    multiplexerModel->history(), count,
                    [](const MultiplexerSelection& selection) { return std::to_string(selection.channel); });
            }
            unsigned long refused = 0;
            // The bound keeps the count within 0xFFFFFFFF before it is cast to unsigned for
            // failSelections.
            if (arguments.size() == 2 && arguments[0] == "refuse" &&
                parseControlNumber(arguments[1], 0xFFFFFFFF, refused)) {
                multiplexerModel->failSelections(EIO, static_cast<unsigned>(refused));
                return "OK";
            }
            return muxUsage;
        },
        "[history [<count>] | refuse <count>]: the selected channel, the newest selections as "
        "<channel>@<monotonic ns> oldest first, or refuse (EIO) the next selections");
}

std::string installSimChassisDevices()
{
    const std::string root = rootDirectory();
    if (root.empty()) {
        return "no ZR2S_ROOT: the simulated memory is kept only below one";
    }
    // Only the first successful call makes the set and registers its commands, so they are never
    // added twice; registerPaths runs on every call.
    if (installed == nullptr) {
        // Lives until the process ends, as the devices do.
        installed = new SimChassisDevices(root + "/sim");
        installed->registerCommands(SimControl::instance());
    }
    installed->registerPaths();
    return "";
}

SimChassisDevices* simChassisDevices()
{
    return installed;
}

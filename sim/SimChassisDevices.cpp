#include "SimChassisDevices.hpp"

#include "DeviceRouter.hpp"
#include "System/RootPath.hpp"

namespace {

constexpr const char* gpioPath = "/dev/ezrgpio";
constexpr const char* multiplexerPath = "/dev/spimux";
constexpr const char* memoryPath = "/dev/mem";

SimChassisDevices* installed = nullptr;

} // namespace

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

std::string installSimChassisDevices()
{
    const std::string root = rootDirectory();
    if (root.empty()) {
        return "no ZR2S_ROOT: the simulated memory is kept only below one";
    }
    if (installed == nullptr) {
        // Lives until the process ends, as the devices do.
        installed = new SimChassisDevices(root + "/sim");
    }
    installed->registerPaths();
    return "";
}

SimChassisDevices* simChassisDevices()
{
    return installed;
}

/*
 * Puts the simulated menu's devices into the device router. Four panel input models are registered
 * at /dev/input/event<n> and kept in a map that simPanelDevice reads under the same mutex.
 * /dev/i2c-0 then becomes either an absent device or an I2C adapter with an EEPROM model at 0x57,
 * filled from the root's image file. installSimMenuDevices clears error first and keeps the first
 * panel failure, which a later EEPROM image failure overwrites; panel devices are registered even
 * when their model reports a failure.
 */
#include "SimMenuDevices.hpp"

#include <fstream>
#include <iterator>
#include <linux/i2c.h>
#include <map>
#include <mutex>
#include <vector>

#include "DeviceRouter.hpp"
#include "Eeprom24xxModel.hpp"
#include "EvdevModel.hpp"
#include "FakeI2cAdapter.hpp"

namespace {

constexpr uint16_t identityEepromAddress7 = 0x57;
constexpr const char* busPath = "/dev/i2c-0";

constexpr int panelDeviceNumbers[] = {0, 2, 3, 4};

std::mutex panelMutex;
std::map<int, std::shared_ptr<EvdevModel>> panelDevices;

// Each number replaces any earlier model in both the router and the map, so after a second install
// simPanelDevice returns the new models.
void installPanelDevices(const std::string& root, std::string& error)
{
    DeviceRouter& router = DeviceRouter::instance();
    std::lock_guard lock(panelMutex);
    for (const int number : panelDeviceNumbers) {
        const std::string path = "/dev/input/event" + std::to_string(number);
        std::string failure;
        auto model = std::make_shared<EvdevModel>(root, number, failure);
        // Only the first failing model's text is kept; later failures of the other numbers are
        // dropped.
        if (!failure.empty() && error.empty()) {
            error = failure;
        }
        router.registerDevice(path, model);
        panelDevices[number] = std::move(model);
    }
}

} // namespace

std::shared_ptr<EvdevModel> simPanelDevice(int number)
{
    std::lock_guard lock(panelMutex);
    const auto found = panelDevices.find(number);
    return found != panelDevices.end() ? found->second : nullptr;
}

std::shared_ptr<FakeI2cAdapter> installSimMenuDevices(const std::string& root, std::string& error)
{
    error.clear();
    installPanelDevices(root, error);
    DeviceRouter& router = DeviceRouter::instance();
    // Unregistering first replaces the bus on every install, whichever of the two branches below
    // registers the new device.
    router.unregisterDevice(busPath);
    std::ifstream file(root + "/sim/eeprom-i2c0-57.bin", std::ios::binary);
    if (!file) {
        router.registerDevice(busPath, std::make_shared<AbsentDevice>());
        return nullptr;
    }
    // The whole file is read byte for byte; its size is left for setImage to judge.
    const std::vector<uint8_t> image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // No backing file: writes reach the model's memory only, never the daemon's image.
    auto eeprom = std::make_shared<Eeprom24xxModel>();
    if (const std::string failure = eeprom->setImage(image); !failure.empty()) {
        error = failure;
    }
    auto adapter = std::make_shared<FakeI2cAdapter>(I2C_FUNC_I2C | I2C_FUNC_SMBUS_EMUL);
    adapter->attach(identityEepromAddress7, eeprom);
    router.registerDevice(busPath, adapter);
    return adapter;
}

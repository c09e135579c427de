#include "SimMenuDevices.hpp"

#include <fstream>
#include <iterator>
#include <linux/i2c.h>
#include <vector>

#include "DeviceRouter.hpp"
#include "Eeprom24xxModel.hpp"
#include "FakeI2cAdapter.hpp"

namespace {

constexpr uint16_t identityEepromAddress7 = 0x57;
constexpr const char* busPath = "/dev/i2c-0";

} // namespace

std::shared_ptr<FakeI2cAdapter> installSimMenuDevices(const std::string& root, std::string& error)
{
    error.clear();
    DeviceRouter& router = DeviceRouter::instance();
    router.unregisterDevice(busPath);
    std::ifstream file(root + "/sim/eeprom-i2c0-57.bin", std::ios::binary);
    if (!file) {
        router.registerDevice(busPath, std::make_shared<AbsentDevice>());
        return nullptr;
    }
    const std::vector<uint8_t> image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // No backing file: writes reach the model's memory only, never the daemon's image.
    auto eeprom = std::make_shared<Eeprom24xxModel>();
    error = eeprom->setImage(image);
    auto adapter = std::make_shared<FakeI2cAdapter>(I2C_FUNC_I2C | I2C_FUNC_SMBUS_EMUL);
    adapter->attach(identityEepromAddress7, eeprom);
    router.registerDevice(busPath, adapter);
    return adapter;
}

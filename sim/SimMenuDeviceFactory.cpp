#include <cstdio>

#include "DeviceRouter.hpp"
#include "SimDesktopKeys.hpp"
#include "SimMenuControl.hpp"
#include "SimMenuDevices.hpp"
#include "SimMenuSettings.hpp"
#include "System/DeviceFactory.hpp"
#include "System/RootPath.hpp"

// ZR2S-menu-sim: the identity EEPROM the simulated daemon keeps, the panel's input FIFOs and
// the desktop keys feeding them, the menu's control socket and the intervals a test may set;
// everything else the host's.
void installDeviceFactory()
{
    std::string error;
    installSimMenuDevices(rootDirectory(), error);
    if (!error.empty()) {
        std::fprintf(stderr, "Simulated identity EEPROM incomplete: %s\n", error.c_str());
    }
    DeviceRouter::instance().install();
    installSimDesktopKeys();
    installSimMenuControl();
    applySimMenuSettings();
}

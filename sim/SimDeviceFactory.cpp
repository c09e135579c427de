#include <cstdio>

#include "DeviceRouter.hpp"
#include "SimControlUnit.hpp"
#include "System/DeviceFactory.hpp"

// The simulated chassis: its device models answer the daemon's device paths.
void installDeviceFactory()
{
    const std::string error = installSimControlUnit();
    if (!error.empty()) {
        std::fprintf(stderr, "Simulated control unit incomplete: %s\n", error.c_str());
    }
    DeviceRouter::instance().install();
}

#include "DeviceRouter.hpp"
#include "System/DeviceFactory.hpp"

// The simulated chassis: its device models answer the daemon's device paths.
void installDeviceFactory()
{
    DeviceRouter::instance().install();
}

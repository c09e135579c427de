#include "System/DeviceFactory.hpp"
#include "System/SystemCalls.hpp"

// On the control unit every device is the kernel's own.
void installDeviceFactory()
{
    installSystemCalls(nullptr);
}

#include "System/DeviceFactory.hpp"
#include "System/SystemCalls.hpp"

// On the control unit the identity EEPROM's bus is the kernel's own.
void installDeviceFactory()
{
    installSystemCalls(nullptr);
}

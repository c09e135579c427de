#pragma once

#include <cstdint>

// The six bytes of an interface's hardware address (SIOCGIFHWADDR on an IPv4 datagram socket,
// through the system-call table): 0, or -1 with mac untouched.
int readInterfaceHardwareAddress(const char* interfaceName, uint8_t mac[6]);

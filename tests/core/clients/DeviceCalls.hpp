#pragma once

#include <atomic>

// The system-call table of the client tests: /dev/hidg0 opens as a duplicate of one end of a
// SOCK_SEQPACKET pair (one report per packet, as the gadget delivers them), and the next read
// or write on a chosen descriptor can be made to fail with EIO. Everything else goes to libc.
namespace DeviceCalls {

// Installs the table; the gadget's device end (-1: /dev/hidg0 does not open).
void install(int gadgetDeviceEnd);
void uninstall();
// The next read (write) on fd fails once with EIO.
void failNextRead(int fd);
void failNextWrite(int fd);

} // namespace DeviceCalls

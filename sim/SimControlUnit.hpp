#pragma once

#include <string>

// The control unit's own devices in the simulated chassis, with their far ends under the root
// for test and terminal programs:
//   /dev/ttyLP0, /dev/ttymxc0  the serial port: the daemon holds a pseudo-terminal's master;
//                              its terminal side is linked at <root>/sim/ttyLP0.
//   /dev/hidg0                 the USB HID gadget: one end of a SOCK_SEQPACKET pair, one
//                              64-byte report per packet. The USB host is whoever connects
//                              to the Unix seqpacket socket <root>/sim/hidg0-host (one at a
//                              time); packets are passed unchanged, each way on its own
//                              (see SimHidGadget.hpp).
// the system log: <root>/dev/log, filed in <root>/var/log/messages (see SimSystemLog.hpp);
// and the files the daemon reads: the SoC name (<root>/sys/bus/soc/devices/soc0/soc_id, an
// i.MX8 so the serial port is ttyLP0) and the gadget scripts /usr/bin/setup-usbhid and
// /usr/bin/kill-usbhid, which only append their command line to <root>/sim/usbhid.log.
// Empty when all is in place; else what failed.
std::string installSimControlUnit();

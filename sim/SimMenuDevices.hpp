#pragma once

#include <memory>
#include <string>

class EvdevModel;
class FakeI2cAdapter;

// The menu's view of the simulated chassis: /dev/i2c-0 with the identity EEPROM (24xx at 0x57)
// over the image the daemon keeps in <root>/sim/eeprom-i2c0-57.bin. The image is read when
// installed and never written back: the menu only reads the record, the daemon owns the file.
// Without the file /dev/i2c-0 is absent and its open fails. Every other path is the host's.
//
// The panel's input devices /dev/input/event0 (the encoder) and event2 to event4 (the button
// panels) are FIFOs under the root with an LED model each (EvdevModel).
//
// Installs (or replaces) the devices in the router; the adapter, for tests that look at its
// transfers; null when the file is missing. error: what failed, else empty.
std::shared_ptr<FakeI2cAdapter> installSimMenuDevices(const std::string& root, std::string& error);

// The input device /dev/input/event<number> installed last; null before or for other numbers.
std::shared_ptr<EvdevModel> simPanelDevice(int number);

#pragma once

#include <cstddef>

#include "SerialPort/UsbHidSetupInterface.hpp"

class Log;
class ProductIdentity;

// Creates the USB HID gadget before /dev/hidg0 is opened and removes it afterwards, through
// the system's scripts /usr/bin/setup-usbhid <product name> <serial number> and
// /usr/bin/kill-usbhid. The identity texts come from the EEPROM, so they are passed as separate
// arguments of the program, never through a shell that would interpret quotes or ';' in them.
class EzrUsbHidSetupInterface : public UsbHidSetupInterface {
public:
    static constexpr size_t maxProductNameLength = 40;
    static constexpr size_t maxSerialNumberLength = 32;

    // identity is not owned and must outlive the object; log (may be null: the core log) is
    // where the programs' command lines and failures go.
    explicit EzrUsbHidSetupInterface(const ProductIdentity* identity, Log* log = nullptr);

    // The program's exit code: 0 on success, -1 when it could not be run.
    int setUp() override;
    int tearDown() override;

private:
    int run(const char* path, char* const arguments[]);

    const ProductIdentity* identity_;
    Log* log_;
};

#pragma once

// Prepares the USB HID gadget before its device is opened and removes it after it is closed;
// implemented by the application. Both return 0 on success.
class UsbHidSetupInterface {
public:
    virtual ~UsbHidSetupInterface();
    virtual int setUp() = 0;
    virtual int tearDown() = 0;
};

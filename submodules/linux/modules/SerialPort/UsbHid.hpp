#pragma once

#include <cstddef>

#include "FileDescriptor/FileDescriptor.hpp"

class UsbHidSetupInterface;

// The USB HID gadget's character device (/dev/hidg0). Output goes in fixed 64-byte reports;
// reads deliver the host's output reports as the device hands them over.
class UsbHid : public FileDescriptorReadWrite {
public:
    static constexpr size_t ReportSize = 64;
    // How long a report may wait for the host before a write gives up.
    static constexpr int ReportTimeoutMs = 50;

    // setup may be null; not owned, and must outlive this object.
    explicit UsbHid(UsbHidSetupInterface* setup);

    // Runs the set-up first (non-zero: -1, nothing opened), then opens the device
    // read-write, close-on-exec. 0 at once when already open.
    int open(const char* path);
    // Closes the device, then runs the tear-down. Destruction closes without tear-down.
    int close();

    // Sends data in whole reports, the last one padded with zeros. Returns the report bytes
    // written (a multiple of 64, at least length), 0 for length 0, -2 when the host took no
    // report for 50 ms, -1 when a write failed. Reports sent before a failure stay sent.
    int write(const void* data, size_t length) override;
    int writeAll(const void* data, size_t length) override;
    // Without waiting: sends whole reports of data (the last one padded with zeros) while the
    // device takes them. The data bytes sent (0 when the device takes nothing now), or -1
    // when a write failed.
    int writeReady(const void* data, size_t length);

private:
    UsbHidSetupInterface* setup_;
};

/*
 * Drives the HID gadget device with an optional set-up hook: open runs setUp before opening the
 * device, and close runs tearDown after closing it. Output is cut into zero-padded 64-byte
 * reports. write waits up to 50 ms per report for the device to become writable. writeReady polls
 * without waiting and stops at the first report the device will not take now.
 */
#include "SerialPort/UsbHid.hpp"

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "SerialPort/UsbHidSetupInterface.hpp"
#include "System/SystemCalls.hpp"

UsbHid::UsbHid(UsbHidSetupInterface* setup) : setup_(setup)
{
}

int UsbHid::open(const char* path)
{
    if (isOpen()) {
        return 0;
    }
    if (setup_ != nullptr && setup_->setUp() != 0) {
        return -1;
    }
    const int fd = sys().open(path, O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    fd_ = fd;
    return 0;
}

int UsbHid::close()
{
    // When the close fails, the tear-down is not run and the gadget stays set up.
    if (FileDescriptor::close() != 0) {
        return -1;
    }
    if (setup_ != nullptr && setup_->tearDown() != 0) {
        return -1;
    }
    return 0;
}

int UsbHid::write(const void* data, size_t length)
{
    if (fd_ < 0) {
        return -1;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t written = 0;
    while (written < length) {
        const size_t chunk = std::min(ReportSize, length - written);
        // Zeroed so a short last chunk is padded: 100 bytes go as 64, then 36 data bytes with 28
        // zeros, and the return is 128.
        uint8_t report[ReportSize] = {};
        std::memcpy(report, bytes + written, chunk);

        pollfd writable{fd_, POLLOUT, 0};
        // A failed wait (a signal) still tries the write; only a quiet host ends it.
        if (poll(&writable, 1, ReportTimeoutMs) == 0) {
            return -2;
        }
        const ssize_t n = sys().write(fd_, report, sizeof report);
        // 0 would never advance: treat it as the failure it is.
        if (n <= 0) {
            return -1;
        }
        written += static_cast<size_t>(n);
    }
    return static_cast<int>(written);
}

int UsbHid::writeReady(const void* data, size_t length)
{
    if (fd_ < 0) {
        return -1;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t written = 0;
    while (written < length) {
        pollfd writable{fd_, POLLOUT, 0};
        const int ready = poll(&writable, 1, 0);
        // No room now, or a signal cut the zero-timeout poll: this returns what was sent so far
        // rather than failing.
        if (ready == 0 || (ready < 0 && errno == EINTR)) {
            break;
        }
        if (ready < 0 || (writable.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            return -1;
        }
        const size_t chunk = std::min(ReportSize, length - written);
        uint8_t report[ReportSize] = {};
        std::memcpy(report, bytes + written, chunk);
        const ssize_t n = sys().write(fd_, report, sizeof report);
        if (n < 0 && errno == EAGAIN) { // EWOULDBLOCK is the same number here
            break;
        }
        if (n <= 0) {
            return -1;
        }
        // Counts data bytes, not the padded report, so 100 bytes that are all taken return 100.
        written += chunk;
    }
    return static_cast<int>(written);
}

int UsbHid::writeAll(const void* data, size_t length)
{
    // Same as write, which already sends every report or fails.
    return write(data, length);
}

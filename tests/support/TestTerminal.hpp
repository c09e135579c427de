#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>

// A device of the test's own: a new pseudo-terminal. A path linked to its device (devicePath)
// stands for a device at that path, and whatever a unit writes into it can be read back here, so
// a test tells whether a device was written into without touching a real one.
class TestTerminal {
public:
    TestTerminal()
    {
        near_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        char name[64] = {};
        if (near_ < 0 || ::grantpt(near_) != 0 || ::unlockpt(near_) != 0 ||
            ::ptsname_r(near_, name, sizeof name) != 0) {
            return;
        }
        devicePath_ = name;
        // Held open, so the near end reads what was written, not a hang-up, once a writer went.
        far_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~TestTerminal()
    {
        if (far_ >= 0) {
            ::close(far_);
        }
        if (near_ >= 0) {
            ::close(near_);
        }
    }
    TestTerminal(const TestTerminal&) = delete;
    TestTerminal& operator=(const TestTerminal&) = delete;

    // Empty when no pseudo-terminal could be made (the test would skip).
    const std::string& devicePath() const { return far_ >= 0 ? devicePath_ : none_; }

    // The bytes written into the device so far.
    std::string written() const
    {
        std::string bytes;
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(near_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return bytes;
            }
            bytes.append(chunk, static_cast<size_t>(n));
        }
    }

private:
    int near_ = -1;
    int far_ = -1;
    std::string devicePath_;
    const std::string none_;
};

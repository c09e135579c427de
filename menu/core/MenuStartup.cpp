#include "core/MenuStartup.hpp"

#include <fcntl.h>

#include <QDebug>
#include <cstdint>

#include "System/SystemCalls.hpp"
#include "hardware/SocDetection.hpp"

namespace {

// The i.MX framebuffer driver's set-global-alpha request: write, type 'F', number 0x21, with
// an enable word and an alpha word.
constexpr unsigned long setGlobalAlphaRequest = 0x40084621;
struct GlobalAlpha {
    uint32_t enable;
    uint32_t alpha;
};

} // namespace

void disableFramebufferGlobalAlpha()
{
    if (!isImx6Soc()) {
        return;
    }
    // Through the platform's table, which resolves the path under the root like every other.
    const SystemCalls& calls = sys();
    const int fd = calls.open("/dev/fb1", O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        qWarning("Failed to open framebuffer");
        return;
    }
    GlobalAlpha off{0, 0};
    if (calls.ioctl(fd, setGlobalAlphaRequest, &off) != 0) {
        qWarning("Failed to set framebuffer alpha");
    }
    calls.close(fd);
}

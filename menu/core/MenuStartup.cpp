#include "core/MenuStartup.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QDebug>
#include <cstdint>

#include "System/RootPath.hpp"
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
    const std::string path = resolvePath("/dev/fb1");
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        qWarning("Failed to open framebuffer");
        return;
    }
    GlobalAlpha off{0, 0};
    if (::ioctl(fd, setGlobalAlphaRequest, &off) != 0) {
        qWarning("Failed to set framebuffer alpha");
    }
    ::close(fd);
}

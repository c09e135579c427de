#include "SerialPort/SerialPort.hpp"

#include <fcntl.h>
#include <termios.h>

#include <cerrno>
#include <iterator>

#include "System/SystemCalls.hpp"

namespace {

const speed_t speeds[] = {B0,    B200,  B300,   B600,   B1200,  B1800,  B2400,
                          B4800, B9600, B19200, B38400, B57600, B115200};

const tcflag_t characterSizes[] = {CS5, CS6, CS7, CS8};

// glibc marks an input speed of 0 with this input flag bit of its own and never passes it to
// the kernel, so it cannot be read back; no kernel input flag uses the bit.
constexpr tcflag_t libcInputSpeedZero = 020000000000;

bool inRange(int32_t index, size_t count)
{
    return index >= 0 && static_cast<size_t>(index) < count;
}

void makeRaw(termios& attributes)
{
    attributes.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | INPCK | ISTRIP | INLCR | ICRNL | IXON);
    attributes.c_oflag = 0;
    attributes.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | ECHONL | IEXTEN);
    attributes.c_cflag |= CREAD | CLOCAL;
    attributes.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    attributes.c_cc[VMIN] = 1;
    attributes.c_cc[VTIME] = 0;
}

int setParity(termios& attributes, int32_t parity)
{
    tcflag_t& c = attributes.c_cflag;
    switch (parity) {
    case 0: // none
        c &= ~static_cast<tcflag_t>(PARENB);
        return 0;
    case 1: // odd
        c |= PARENB | PARODD;
        c &= ~static_cast<tcflag_t>(CMSPAR);
        return 0;
    case 2: // even
        c |= PARENB;
        c &= ~static_cast<tcflag_t>(PARODD | CMSPAR);
        return 0;
    case 3: // mark: stick parity, always 1
        c |= PARENB | PARODD | CMSPAR;
        return 0;
    case 4: // space: stick parity, always 0
        c |= PARENB | CMSPAR;
        c &= ~static_cast<tcflag_t>(PARODD);
        return 0;
    default:
        return -1;
    }
}

int setStopBits(termios& attributes, int32_t stopBits)
{
    if (stopBits == 0) {
        attributes.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
        return 0;
    }
    if (stopBits == 2) {
        attributes.c_cflag |= CSTOPB;
        return 0;
    }
    return -1;
}

} // namespace

int SerialPort::open(const char* path, const SerialPortSettings& settings)
{
    const int fd = sys().open(path, O_RDWR | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    adopt(fd);
    if (configure(settings) != 0) {
        const int error = errno;
        close();
        errno = error;
        return -1;
    }
    return 0;
}

int SerialPort::configure(const SerialPortSettings& settings)
{
    termios attributes;
    if (tcgetattr(fd_, &attributes) != 0) {
        return -1;
    }
    makeRaw(attributes);

    // Everything is checked before anything is applied, so a refused setting leaves the port
    // as it was.
    if (!inRange(settings.baudRate, std::size(speeds))) {
        errno = EINVAL;
        return -1;
    }
    const speed_t speed = speeds[settings.baudRate];
    if (cfsetispeed(&attributes, speed) != 0 || cfsetospeed(&attributes, speed) != 0) {
        return -1;
    }
    if (!inRange(settings.dataBits, std::size(characterSizes))) {
        errno = EINVAL;
        return -1;
    }
    attributes.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
    attributes.c_cflag |= characterSizes[settings.dataBits];
    if (setParity(attributes, settings.parity) != 0 || setStopBits(attributes, settings.stopBits) != 0) {
        errno = EINVAL;
        return -1;
    }

    if (tcsetattr(fd_, TCSANOW, &attributes) != 0) {
        return -1;
    }
    // tcsetattr succeeds when any one setting was taken; the driver may have dropped others
    // (an unsupported speed, parity or character size).
    termios applied;
    if (tcgetattr(fd_, &applied) != 0) {
        return -1;
    }
    if ((applied.c_iflag & ~libcInputSpeedZero) != (attributes.c_iflag & ~libcInputSpeedZero) ||
        applied.c_oflag != attributes.c_oflag || applied.c_cflag != attributes.c_cflag ||
        applied.c_lflag != attributes.c_lflag || applied.c_line != attributes.c_line) {
        errno = EINVAL;
        return -1;
    }
    return 0;
}

int SerialPort::flush()
{
    return tcflush(fd_, TCIOFLUSH);
}

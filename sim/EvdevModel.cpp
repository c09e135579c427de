/*
 * Builds a FIFO under a test root that stands in for an input event device, and keeps a writing
 * end open on it. Records written to the device become an LED map and log lines. openError and
 * openOwnDescriptor both depend on the FIFO and the held descriptor that the constructor creates.
 */
#include "EvdevModel.hpp"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "System/InputEvent.hpp"

namespace {

// mkdir -p of the directories above path; false with errno on failure.
bool makeParents(const std::string& path)
{
    // Starting at index 1 skips a leading slash. Only prefixes up to the last slash are made, so
    // for /r/dev/input/event3 it creates /r, /r/dev and /r/dev/input but not event3 itself.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (::mkdir(path.substr(0, slash).c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

} // namespace

EvdevModel::EvdevModel(const std::string& root, int number, std::string& error)
    : number_(number), fifo_(root + "/dev/input/event" + std::to_string(number)), log_(root + "/sim/leds.log")
{
    error.clear();
    struct stat status {};
    // lstat does not follow links, so a symbolic link at the path is refused just as a regular
    // file is.
    if (::lstat(fifo_.c_str(), &status) == 0 && !S_ISFIFO(status.st_mode)) {
        error = fifo_ + " exists and is no FIFO";
        return;
    }
    // EEXIST from mkfifo is accepted because the lstat check above has already ruled out anything
    // but a FIFO at the path.
    if (!makeParents(fifo_) || !makeParents(log_) ||
        (::mkfifo(fifo_.c_str(), 0600) != 0 && errno != EEXIST)) {
        error = fifo_ + ": " + std::strerror(errno);
        return;
    }
    // Read-write, so the open never waits for a reader; writes then never block either.
    feeder_ = ::open(fifo_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (feeder_ < 0) {
        error = fifo_ + ": " + std::strerror(errno);
    }
}

EvdevModel::~EvdevModel()
{
    if (feeder_ >= 0) {
        ::close(feeder_);
    }
}

int EvdevModel::openError() const
{
    return feeder_ < 0 ? ENODEV : 0;
}

int EvdevModel::openOwnDescriptor(int flags)
{
    // Never O_CREAT or O_TRUNC: only the access mode and close-on-exec of the caller's flags.
    const int fd = ::open(fifo_.c_str(), (flags & O_ACCMODE) | O_NONBLOCK | (flags & O_CLOEXEC));
    return fd >= 0 ? fd : -1;
}

ssize_t EvdevModel::write(const void* buffer, size_t length)
{
    // A length that is not a whole number of records is refused before any record is applied.
    if (buffer == nullptr || length == 0 || length % inputEventSize != 0) {
        errno = EINVAL;
        return -1;
    }
    std::string lines;
    {
        std::lock_guard lock(mutex_);
        for (size_t offset = 0; offset < length; offset += inputEventSize) {
            input_event event;
            std::memcpy(&event, static_cast<const uint8_t*>(buffer) + offset, inputEventSize);
            if (event.type != EV_LED) {
                continue;
            }
            // The map is updated before the log is appended, so a failed log write still leaves
            // the new LED states in place. Records of other types count towards the returned
            // length but change nothing.
            leds_[event.code] = event.value;
            lines += "event" + std::to_string(number_) + " " + std::to_string(event.code) + " " +
                     std::to_string(event.value) + "\n";
        }
    }
    if (!lines.empty()) {
        const int log = ::open(log_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (log < 0) {
            return -1;
        }
        const ssize_t written = ::write(log, lines.data(), lines.size());
        ::close(log);
        if (written != static_cast<ssize_t>(lines.size())) {
            errno = EIO;
            return -1;
        }
    }
    return static_cast<ssize_t>(length);
}

std::map<int, int> EvdevModel::leds() const
{
    std::lock_guard lock(mutex_);
    return leds_;
}

/*
 * Routes the process's system calls either to registered device models or to libc. An open of a
 * registered path yields either the model's own kernel descriptor or a fresh eventfd recorded in
 * byFd_. The read, write, ioctl, lseek and mmap wrappers look descriptors up there and fall back
 * to libc. One shared mutex guards the path, descriptor and mapping tables. It is held only for
 * lookups and updates, never across a model's call, and each call holds its own shared_ptr, so the
 * model outlives a concurrent unregister or close.
 */
#include "DeviceRouter.hpp"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "AtomicFile.hpp"
#include "SimClock.hpp"
#include "System/RootPath.hpp"

DeviceRouter& DeviceRouter::instance()
{
    // A function-local static, so construction is thread-safe and happens on first use.
    static DeviceRouter router;
    return router;
}

void DeviceRouter::registerDevice(const std::string& path, std::shared_ptr<DeviceModel> model)
{
    std::unique_lock lock(mutex_);
    // Replaces any model already at that path; descriptors already open keep the old model.
    byPath_[path] = std::move(model);
}

bool DeviceRouter::isRegistered(const std::string& path) const
{
    std::shared_lock lock(mutex_);
    return byPath_.count(path) != 0;
}

void DeviceRouter::unregisterDevice(const std::string& path)
{
    std::unique_lock lock(mutex_);
    // Descriptors already open still reach the model through byFd_ until they are closed.
    byPath_.erase(path);
}

const SystemCalls& DeviceRouter::table() const
{
    // Aggregate initialisation follows the member order of SystemCalls; the two clock entries go
    // to SimClock rather than the router.
    static const SystemCalls calls = {
        &DeviceRouter::open,          &DeviceRouter::close,    &DeviceRouter::read,
        &DeviceRouter::write,         &DeviceRouter::ioctl,    &DeviceRouter::lseek,
        &DeviceRouter::mmap,          &DeviceRouter::munmap,   &DeviceRouter::sethostname,
        &DeviceRouter::setdomainname, &SimClock::settimeofday, &SimClock::realtime,
    };
    return calls;
}

void DeviceRouter::install()
{
    installSystemCalls(&table());
}

std::shared_ptr<DeviceModel> DeviceRouter::modelOfPath(const char* path) const
{
    std::shared_lock lock(mutex_);
    const auto found = byPath_.find(path);
    return found != byPath_.end() ? found->second : nullptr;
}

std::shared_ptr<DeviceModel> DeviceRouter::modelOfFd(int fd) const
{
    std::shared_lock lock(mutex_);
    const auto found = byFd_.find(fd);
    return found != byFd_.end() ? found->second : nullptr;
}

int DeviceRouter::open(const char* path, int flags, mode_t mode)
{
    DeviceRouter& router = instance();
    std::shared_ptr<DeviceModel> model = router.modelOfPath(path);
    if (!model) {
        // Paths match only exactly as passed; unregistered paths, including other spellings of a
        // registered file, go to libc.
        return libcSystemCalls().open(path, flags, mode);
    }
    if (const int error = model->openError(); error != 0) {
        errno = error;
        return -1;
    }
    // An own descriptor is recorded only when the model takes its writes; otherwise every later
    // call on it goes to libc.
    if (const int own = model->openOwnDescriptor(flags); own >= 0) {
        if (model->takesOwnWrites()) {
            std::unique_lock lock(router.mutex_);
            router.byFd_[own] = std::move(model);
        }
        return own;
    }
    // The eventfd only supplies a real, pollable descriptor number; reads and writes on it go to
    // the model.
    const int fd = eventfd(0, (flags & O_CLOEXEC) != 0 ? EFD_CLOEXEC : 0);
    if (fd < 0) {
        return -1;
    }
    std::unique_lock lock(router.mutex_);
    router.byFd_[fd] = std::move(model);
    return fd;
}

int DeviceRouter::close(int fd)
{
    DeviceRouter& router = instance();
    {
        std::unique_lock lock(router.mutex_);
        // Dropping the record first stops a number reused by a later open from reaching this
        // model; the libc close also releases the eventfd.
        router.byFd_.erase(fd);
    }
    return libcSystemCalls().close(fd);
}

ssize_t DeviceRouter::read(int fd, void* buffer, size_t length)
{
    // A model that takes its own writes still has its reads served by the kernel descriptor.
    if (std::shared_ptr<DeviceModel> model = instance().modelOfFd(fd); model && !model->takesOwnWrites()) {
        return model->read(buffer, length);
    }
    return libcSystemCalls().read(fd, buffer, length);
}

ssize_t DeviceRouter::write(int fd, const void* buffer, size_t length)
{
    if (std::shared_ptr<DeviceModel> model = instance().modelOfFd(fd)) {
        return model->write(buffer, length);
    }
    return libcSystemCalls().write(fd, buffer, length);
}

int DeviceRouter::ioctl(int fd, unsigned long request, void* argument)
{
    if (std::shared_ptr<DeviceModel> model = instance().modelOfFd(fd)) {
        return model->ioctl(request, argument);
    }
    return libcSystemCalls().ioctl(fd, request, argument);
}

off_t DeviceRouter::lseek(int fd, off_t offset, int whence)
{
    if (std::shared_ptr<DeviceModel> model = instance().modelOfFd(fd)) {
        return model->lseek(offset, whence);
    }
    return libcSystemCalls().lseek(fd, offset, whence);
}

void* DeviceRouter::mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    DeviceRouter& router = instance();
    if (std::shared_ptr<DeviceModel> model = router.modelOfFd(fd)) {
        void* memory = model->map(length, offset);
        // A null from the model becomes MAP_FAILED, the value callers test; address, protection
        // and flags are not passed to models.
        if (memory == nullptr) {
            return MAP_FAILED;
        }
        std::unique_lock lock(router.mutex_);
        // The record keeps the model alive while its memory is mapped.
        router.mappings_[memory] = std::move(model);
        return memory;
    }
    return libcSystemCalls().mmap(address, length, protection, flags, fd, offset);
}

int DeviceRouter::munmap(void* address, size_t length)
{
    DeviceRouter& router = instance();
    {
        std::unique_lock lock(router.mutex_);
        // Model memory stays with its model; only the record of the mapping goes.
        if (router.mappings_.erase(address) != 0) {
            // Only the exact start address recorded by mmap matches; any other address goes to
            // libc.
            return 0;
        }
    }
    return libcSystemCalls().munmap(address, length);
}

namespace {

// 0, or -1 with errno set.
int writeNameFile(const char* file, const char* name, size_t length)
{
    // A null name is an error only when a length is given.
    if (name == nullptr && length != 0) {
        errno = EFAULT;
        return -1;
    }
    // The kernel's own limit for both names.
    if (length > 64) {
        errno = EINVAL;
        return -1;
    }
    const std::string root = rootDirectory();
    // Without a root directory there is nowhere to store the name, so the call fails as not
    // permitted.
    if (root.empty()) {
        errno = EPERM;
        return -1;
    }
    // Stores exactly length bytes and a newline; a null name with length 0 stores only the
    // newline.
    const std::string text = std::string(name != nullptr ? name : "", length) + "\n";
    if (!replaceFileAtomically(root + "/sim/" + file, text.data(), text.size()).empty()) {
        // errno is kept from the failing step when it is set, and EIO is used when it is 0.
        if (errno == 0) {
            errno = EIO;
        }
        return -1;
    }
    return 0;
}

} // namespace

int DeviceRouter::sethostname(const char* name, size_t length)
{
    return writeNameFile("hostname", name, length);
}

int DeviceRouter::setdomainname(const char* name, size_t length)
{
    return writeNameFile("domainname", name, length);
}

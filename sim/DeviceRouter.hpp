#pragma once

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>

#include "DeviceModel.hpp"
#include "System/SystemCalls.hpp"

// The simulated chassis' system-call table: opens of registered device paths get a real
// descriptor number (an eventfd, so select and epoll work on it) whose calls go to the model;
// every other call passes to libc.
class DeviceRouter {
public:
    static DeviceRouter& instance();

    void registerDevice(const std::string& path, std::shared_ptr<DeviceModel> model);
    void unregisterDevice(const std::string& path);
    bool isRegistered(const std::string& path) const;
    // Makes this router the process's system-call table.
    void install();

    const SystemCalls& table() const;

private:
    DeviceRouter() = default;

    std::shared_ptr<DeviceModel> modelOfPath(const char* path) const;
    std::shared_ptr<DeviceModel> modelOfFd(int fd) const;

    static int open(const char* path, int flags, mode_t mode);
    static int close(int fd);
    static ssize_t read(int fd, void* buffer, size_t length);
    static ssize_t write(int fd, const void* buffer, size_t length);
    static int ioctl(int fd, unsigned long request, void* argument);
    static off_t lseek(int fd, off_t offset, int whence);
    static void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset);
    static int munmap(void* address, size_t length);
    // The names land in <root>/sim/hostname and <root>/sim/domainname, never on the host.
    static int sethostname(const char* name, size_t length);
    static int setdomainname(const char* name, size_t length);

    mutable std::shared_mutex mutex_;
    std::map<std::string, std::shared_ptr<DeviceModel>> byPath_;
    std::map<int, std::shared_ptr<DeviceModel>> byFd_;
    std::map<void*, std::shared_ptr<DeviceModel>> mappings_;
};

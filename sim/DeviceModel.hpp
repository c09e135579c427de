#pragma once

#include <sys/types.h>

#include <cstddef>

// A simulated device behind one device path. Calls arrive with the arguments the daemon passed
// to the kernel (the real ioctl structures), so the drivers above run unchanged.
// Unimplemented operations fail as the kernel does for a device without them (EINVAL).
class DeviceModel {
public:
    virtual ~DeviceModel() = default;
    // A device whose other side is a real kernel object (a pseudo-terminal, a socket end)
    // hands out its own descriptor here, with the open flags' close-on-exec applied; every
    // later call on it goes straight to the kernel. -1: the router makes an eventfd and
    // routes the calls to this model.
    virtual int openOwnDescriptor(int flags);
    // With an own descriptor: reads still go to the kernel, but writes come to this model (an
    // input device read from a FIFO whose LED writes the model decodes).
    virtual bool takesOwnWrites() const { return false; }
    // Non-zero: every open fails with this errno (a device the chassis lacks).
    virtual int openError() const { return 0; }
    virtual ssize_t read(void* buffer, size_t length);
    virtual ssize_t write(const void* buffer, size_t length);
    virtual int ioctl(unsigned long request, void* argument);
    virtual off_t lseek(off_t offset, int whence);
    // The memory to map at offset; null fails the mapping.
    virtual void* map(size_t length, off_t offset);
};

// A device path the simulated chassis does not have: opens fail as for a missing node.
class AbsentDevice : public DeviceModel {
public:
    int openError() const override;
};

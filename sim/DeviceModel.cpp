/*
 * Default behaviour for every simulated device operation: no own descriptor, and each call fails
 * with the errno a kernel device without that operation sets.
 */
#include "DeviceModel.hpp"

#include <cerrno>

int DeviceModel::openOwnDescriptor(int)
{
    return -1;
}

ssize_t DeviceModel::read(void*, size_t)
{
    errno = EINVAL;
    return -1;
}

ssize_t DeviceModel::write(const void*, size_t)
{
    errno = EINVAL;
    return -1;
}

int DeviceModel::ioctl(unsigned long, void*)
{
    errno = ENOTTY;
    return -1;
}

off_t DeviceModel::lseek(off_t, int)
{
    errno = ESPIPE;
    return -1;
}

void* DeviceModel::map(size_t, off_t)
{
    errno = ENODEV;
    return nullptr;
}

int AbsentDevice::openError() const
{
    return ENOENT;
}

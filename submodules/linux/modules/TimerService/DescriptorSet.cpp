#include "TimerService/DescriptorSet.hpp"

#include "FileDescriptor/FileDescriptor.hpp"

DescriptorSet::DescriptorSet(uint32_t timeoutMs)
    : timeout_{static_cast<time_t>(timeoutMs / 1000u), static_cast<suseconds_t>(timeoutMs % 1000u) * 1000}
{
    FD_ZERO(&master_);
    FD_ZERO(&ready_);
}

int DescriptorSet::add(const FileDescriptor& descriptor)
{
    return descriptor.addToSet(master_);
}

int DescriptorSet::remove(const FileDescriptor& descriptor)
{
    return descriptor.removeFromSet(master_);
}

int DescriptorSet::select()
{
    // select() rewrites both arguments: work on copies so every call waits the full time.
    timeval timeout = timeout_;
    ready_ = master_;
    const int ready = ::select(FD_SETSIZE, &ready_, nullptr, nullptr, &timeout);
    if (ready < 0) {
        // The set is unspecified after a failure: report nothing ready rather than all.
        FD_ZERO(&ready_);
    }
    return ready;
}

bool DescriptorSet::isReady(const FileDescriptor& descriptor) const
{
    return descriptor.isOpen() && descriptor.isInSet(ready_);
}

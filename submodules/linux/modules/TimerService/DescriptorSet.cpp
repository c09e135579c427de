#include "TimerService/DescriptorSet.hpp"

#include "FileDescriptor/FileDescriptor.hpp"
#include "FileDescriptor/SignalFd.hpp"

DescriptorSet::DescriptorSet(uint32_t timeoutMs)
    : timeout_{static_cast<time_t>(timeoutMs / 1000u), static_cast<suseconds_t>(timeoutMs % 1000u) * 1000}
{
    FD_ZERO(&master_);
    FD_ZERO(&ready_);
}

int DescriptorSet::enableWake()
{
    auto wake = std::make_shared<EventFd>();
    // Non-blocking: draining it must never hold up the loop that selects.
    if (wake->open() != 0 || wake->setNonBlocking() != 0) {
        return -1;
    }
    // A number beyond the fd_set could never end a select.
    fd_set probe;
    FD_ZERO(&probe);
    if (wake->addToSet(probe) != 0) {
        return -1;
    }
    wake_ = std::move(wake);
    return 0;
}

void DescriptorSet::wake()
{
    if (wake_ != nullptr) {
        // Fails only when the counter is about to overflow, and then it is readable anyway.
        (void)wake_->write(1);
    }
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
    if (wake_ != nullptr) {
        wake_->addToSet(ready_);
    }
    int ready = ::select(FD_SETSIZE, &ready_, nullptr, nullptr, &timeout);
    if (ready < 0) {
        // The set is unspecified after a failure: report nothing ready rather than all.
        FD_ZERO(&ready_);
        return ready;
    }
    if (wake_ != nullptr && wake_->isInSet(ready_)) {
        // Emptied, so that the next select waits again; wakes that came together end this one.
        uint64_t count = 0;
        (void)wake_->read(count);
        wake_->removeFromSet(ready_);
        --ready;
    }
    return ready;
}

bool DescriptorSet::isReady(const FileDescriptor& descriptor) const
{
    return descriptor.isOpen() && descriptor.isInSet(ready_);
}

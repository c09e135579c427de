/*
 * Keeps a map from descriptor number to the registered FileDescriptor, so each event epoll_wait
 * writes into the fixed events_ array can be traced back to its object. A Result reads events_ and
 * registered_ by reference through its Epoll. It is valid only until the next wait, because that
 * overwrites events_, and only while the Epoll exists.
 */
#include "FileDescriptor/Epoll.hpp"

#include <unistd.h>

#include "FileDescriptor/FileDescriptor.hpp"

// If epoll_create1 fails, fd_ is -1, and later epoll_ctl and epoll_wait calls fail on it.
Epoll::Epoll() : fd_(epoll_create1(0)), events_{}
{
}

Epoll::~Epoll()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool Epoll::add(FileDescriptor& descriptor, uint32_t events)
{
    epoll_event event{};
    event.events = events;
    event.data.fd = descriptor.getFd();
    if (epoll_ctl(fd_, EPOLL_CTL_ADD, descriptor.getFd(), &event) != 0) {
        return false;
    }
    // The number is recorded only after the kernel accepted it, so a failed add leaves registered_
    // unchanged.
    registered_[descriptor.getFd()] = &descriptor;
    return true;
}

bool Epoll::remove(FileDescriptor& descriptor)
{
    if (epoll_ctl(fd_, EPOLL_CTL_DEL, descriptor.getFd(), nullptr) != 0) {
        return false;
    }
    registered_.erase(descriptor.getFd());
    return true;
}

Epoll::Result Epoll::wait(int timeoutMs)
{
    const int count = epoll_wait(fd_, events_, kMaxEvents, timeoutMs);
    return Result(*this, count > 0 ? count : 0);
}

FileDescriptor* Epoll::Result::descriptor() const
{
    if (atEnd()) {
        return nullptr;
    }
    // A descriptor removed after the wait is no longer in registered_ and gives null.
    const auto found = epoll_.registered_.find(epoll_.events_[position_].data.fd);
    return found != epoll_.registered_.end() ? found->second : nullptr;
}

uint32_t Epoll::Result::events() const
{
    return atEnd() ? 0 : epoll_.events_[position_].events;
}

/*
 * Wraps an epoll descriptor that watches only for writability. open creates it, watch registers a
 * descriptor with its token, and collect polls without blocking and returns the tokens. No edge
 * trigger is requested, so a writable descriptor's token comes back on every collect until it is
 * unwatched.
 */
#include "protocols/dispatch/WritableWatch.hpp"

#include <sys/epoll.h>

#include <algorithm>
#include <cerrno>

int WritableWatch::open()
{
    const int fd = epoll_create1(EPOLL_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    adopt(fd);
    return 0;
}

int WritableWatch::watch(int fd, void* token)
{
    if (fd_ < 0 || fd < 0) {
        return -1;
    }
    epoll_event event{};
    event.events = EPOLLOUT;
    event.data.ptr = token;
    if (epoll_ctl(fd_, EPOLL_CTL_ADD, fd, &event) == 0) {
        return 0;
    }
    // ADD fails with EEXIST for a descriptor already registered; MOD then replaces its token, so
    // one call covers both first registration and re-keying.
    return errno == EEXIST && epoll_ctl(fd_, EPOLL_CTL_MOD, fd, &event) == 0 ? 0 : -1;
}

int WritableWatch::unwatch(int fd)
{
    if (fd_ < 0 || fd < 0) {
        return -1;
    }
    return epoll_ctl(fd_, EPOLL_CTL_DEL, fd, nullptr) == 0 ? 0 : -1;
}

size_t WritableWatch::collect(void** tokens, size_t max)
{
    // At most 32 events are taken per call whatever max is, so tokens needs room for min(max, 32)
    // entries.
    constexpr size_t kBatch = 32;
    epoll_event events[kBatch];
    // A timeout of 0 returns at once; a closed watch or an epoll error both yield 0.
    const int count = fd_ < 0 ? -1 : epoll_wait(fd_, events, static_cast<int>(std::min(max, kBatch)), 0);
    if (count <= 0) {
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        tokens[i] = events[i].data.ptr;
    }
    return static_cast<size_t>(count);
}

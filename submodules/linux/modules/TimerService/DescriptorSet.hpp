#pragma once

#include <sys/select.h>
#include <sys/time.h>

#include <cstdint>
#include <memory>

class EventFd;
class FileDescriptor;

// select() for readability over a master set, with a fixed time-out. Descriptors outside
// the fd_set (closed, or FD_SETSIZE and above) are refused and never touch the sets.
// No lock: one thread uses an instance; only wake() may come from any thread. Copyable, so a
// caller can snapshot it; copies share the wake descriptor.
class DescriptorSet {
public:
    explicit DescriptorSet(uint32_t timeoutMs);

    // Gives the set a wake descriptor (an eventfd) so that wake() ends a select early; called
    // before any other thread can wake it. 0; -1 when none can be made, and select then ends
    // only on readiness or at the time-out.
    int enableWake();
    // Any thread: ends the select under way, or else the next one, at once (a stop, or a
    // change that waits for the pass to end). Wakes that come together end one select. Does
    // nothing without enableWake.
    void wake();

    // 0, or -1 (no change) for a descriptor outside the set.
    int add(const FileDescriptor& descriptor);
    int remove(const FileDescriptor& descriptor);
    // Waits the full time-out every call unless woken. The number of ready descriptors of the
    // master set, 0 on time-out or on a wake alone, -1 on error (EINTR included).
    int select();
    // Open and ready in the last select.
    bool isReady(const FileDescriptor& descriptor) const;

private:
    timeval timeout_;
    fd_set master_;
    fd_set ready_;
    // Null until enableWake; never changed afterwards, so wake() needs no lock.
    std::shared_ptr<EventFd> wake_;
};

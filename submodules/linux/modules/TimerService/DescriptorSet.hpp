#pragma once

#include <sys/select.h>
#include <sys/time.h>

#include <cstdint>

class FileDescriptor;

// select() for readability over a master set, with a fixed time-out. Descriptors outside
// the fd_set (closed, or FD_SETSIZE and above) are refused and never touch the sets.
// No lock: one thread uses an instance. Copyable, so a caller can snapshot it.
class DescriptorSet {
public:
    explicit DescriptorSet(uint32_t timeoutMs);

    // 0, or -1 (no change) for a descriptor outside the set.
    int add(const FileDescriptor& descriptor);
    int remove(const FileDescriptor& descriptor);
    // Waits the full time-out every call. The number of ready descriptors, 0 on time-out,
    // -1 on error (EINTR included).
    int select();
    // Open and ready in the last select.
    bool isReady(const FileDescriptor& descriptor) const;

private:
    timeval timeout_;
    fd_set master_;
    fd_set ready_;
};

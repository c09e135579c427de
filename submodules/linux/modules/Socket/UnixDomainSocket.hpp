#pragma once

#include "FileDescriptor/FileDescriptor.hpp"

// A Unix-domain datagram client socket: every write is one whole datagram to the peer it is
// connected to. Starts closed; destroying it closes the descriptor.
class UnixDomainSocket : public FileDescriptorReadWrite {
public:
    UnixDomainSocket() = default;
    UnixDomainSocket(const UnixDomainSocket&) = delete;
    UnixDomainSocket& operator=(const UnixDomainSocket&) = delete;

    // Creates a close-on-exec datagram socket (replacing one held before) and connects it to the
    // host path as given (callers resolve daemon paths first). -1 when the socket cannot be
    // created; otherwise connect's 0 or -1, and after a failure the descriptor stays open and
    // unconnected, so writes through it fail. A path longer than 107 characters is refused
    // (ENAMETOOLONG) rather than cut to a different path.
    virtual int connect(const char* path);
};

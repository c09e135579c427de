/*
 * Opens the namespace file, joins it with setns and closes the descriptor, since the membership
 * lasts without it.
 */
#include "Socket/NetworkNamespace.hpp"

#include <fcntl.h>
#include <sched.h>

#include <cerrno>

#include "System/SystemCalls.hpp"

NamespaceEntry enterNetworkNamespace(const char* path)
{
    const int fd = sys().open(path, O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        return NamespaceEntry::NotOpened;
    }
    const int entered = setns(fd, 0);
    // Saved before close, which may change errno.
    const int savedErrno = errno;
    sys().close(fd);
    if (entered != 0) {
        errno = savedErrno;
        return NamespaceEntry::Refused;
    }
    return NamespaceEntry::Entered;
}

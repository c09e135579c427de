/*
 * Opens a close-on-exec datagram socket, hands its descriptor to the base class through adopt,
 * then checks the path and connects. A refused path returns -1 with errno set, and the new socket
 * stays open.
 */
#include "Socket/UnixDomainSocket.hpp"

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

int UnixDomainSocket::connect(const char* path)
{
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    adopt(fd);

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t length = path != nullptr ? std::strlen(path) : 0;
    if (length == 0) {
        errno = ENOENT;
        return -1;
    }
    if (length >= sizeof(address.sun_path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // length + 1 also copies the terminating NUL, which the check above keeps inside sun_path; the
    // rest of address is still zero from its initialisation.
    std::memcpy(address.sun_path, path, length + 1);
    return ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
}

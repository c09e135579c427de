/*
 * Asks the kernel for an interface's hardware address with one SIOCGIFHWADDR ioctl on a datagram
 * socket opened for the call.
 */
#include "network/InterfaceHardwareAddress.hpp"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstring>

#include "FileDescriptor/FileDescriptor.hpp"
#include "System/SystemCalls.hpp"

int readInterfaceHardwareAddress(const char* interfaceName, uint8_t mac[6])
{
    FileDescriptor socketFd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socketFd.isOpen() || interfaceName == nullptr) {
        return -1;
    }
    ifreq request{};
    // The request is zeroed and at most IFNAMSIZ-1 bytes are copied, so the name stays
    // NUL-terminated; longer names are cut short.
    std::strncpy(request.ifr_name, interfaceName, IFNAMSIZ - 1);
    if (sys().ioctl(socketFd.getFd(), SIOCGIFHWADDR, &request) < 0) {
        return -1;
    }
    std::memcpy(mac, request.ifr_hwaddr.sa_data, 6);
    return 0;
}

/*
 * Opens a raw netlink socket, sends one-message requests with a rising sequence number, and reads
 * one datagram at a time. receive keeps only datagrams whose sender is the kernel's port and
 * passes them to dispatch. dispatch walks the 4-byte-aligned messages and hands each one to the
 * optional handler. An error acknowledgement with a negative code stops the walk and becomes the
 * return value, so a refused request can be told from a reply.
 */
#include "Socket/NetlinkSocket.hpp"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "System/SystemCalls.hpp"

namespace {

constexpr size_t kHeaderSize = sizeof(nlmsghdr);
static_assert(kHeaderSize == 16, "netlink headers are 16 bytes");

size_t alignMessage(size_t length)
{
    // Rounds up to a multiple of 4: 17 becomes 20, and 20 stays 20.
    return (length + 3u) & ~size_t{3};
}

} // namespace

int NetlinkSocket::open(int protocol, uint16_t family, uint32_t groups)
{
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        return -1;
    }
    sockaddr_nl address{};
    address.nl_family = family;
    address.nl_pid = 0;
    address.nl_groups = groups;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        // Saved because close may overwrite errno before the caller reads the bind failure.
        const int savedErrno = errno;
        sys().close(fd);
        errno = savedErrno;
        return -1;
    }
    adopt(fd);
    return 0;
}

int NetlinkSocket::send(uint16_t type, const void* payload, uint32_t length, uint16_t flags)
{
    // The limit keeps length plus the 16 header bytes inside the 32-bit nlmsg_len.
    if (length > std::numeric_limits<uint32_t>::max() - kHeaderSize || (payload == nullptr && length != 0)) {
        errno = EINVAL;
        return -1;
    }
    nlmsghdr header{};
    header.nlmsg_len = length + kHeaderSize;
    header.nlmsg_type = type;
    header.nlmsg_flags = flags;
    // Post-increment: the first request carries 0, and the counter wraps after 2^32 sends.
    header.nlmsg_seq = sequence_++;
    header.nlmsg_pid = static_cast<uint32_t>(getpid());

    // Header and payload leave as one datagram without copying the payload.
    iovec parts[2] = {{&header, kHeaderSize}, {const_cast<void*>(payload), length}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    return static_cast<int>(sendmsg(fd_, &message, 0));
}

int NetlinkSocket::receive()
{
    alignas(nlmsghdr) unsigned char buffer[kReceiveSize];
    std::memset(buffer, 0, sizeof(buffer));
    sockaddr_nl sender{};
    socklen_t senderLength = sizeof(sender);
    const ssize_t received =
        recvfrom(fd_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&sender), &senderLength);
    if (received < 0) {
        return -1;
    }
    // Only the kernel (port id 0) speaks for the network configuration.
    if (senderLength < sizeof(sender) || sender.nl_family != AF_NETLINK || sender.nl_pid != 0) {
        return 0;
    }
    return dispatch(buffer, static_cast<size_t>(received));
}

int NetlinkSocket::dispatch(const void* datagram, size_t length)
{
    const unsigned char* at = static_cast<const unsigned char*>(datagram);
    size_t remaining = length;
    while (remaining >= kHeaderSize) {
        const nlmsghdr* header = reinterpret_cast<const nlmsghdr*>(at);
        const size_t messageLength = header->nlmsg_len;
        // Stops on a length too short to be a message or running past the datagram, so no header
        // is read beyond the received bytes.
        if (messageLength < kHeaderSize || messageLength > remaining) {
            break;
        }
        const uint32_t payloadLength = static_cast<uint32_t>(messageLength - kHeaderSize);
        const unsigned char* payload = at + kHeaderSize;

        // The first 4 payload bytes of an NLMSG_ERROR hold the error; 0 is an acknowledgement and
        // is handed on like any other message.
        if (header->nlmsg_type == NLMSG_ERROR && payloadLength >= sizeof(int32_t)) {
            int32_t error = 0;
            std::memcpy(&error, payload, sizeof(error));
            if (error < 0) {
                return error;
            }
        }
        if (handler_ != nullptr) {
            handler_->handleMessage(header, payload, payloadLength);
        }
        if (header->nlmsg_type == NLMSG_DONE) {
            return 0;
        }
        const size_t step = alignMessage(messageLength);
        // The last message needs no further step: a final 18-byte message with 18 bytes left
        // aligns to 20 and ends the walk instead of stepping past the end.
        if (step >= remaining) {
            break;
        }
        at += step;
        remaining -= step;
    }
    return 0;
}

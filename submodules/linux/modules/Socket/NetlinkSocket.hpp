#pragma once

#include <cstddef>
#include <cstdint>

#include "FileDescriptor/FileDescriptor.hpp"
#include "Socket/NetlinkMessageHandler.hpp"

// A raw netlink socket that sends requests and walks received datagrams for a handler.
class NetlinkSocket : public FileDescriptor {
public:
    static constexpr size_t kReceiveSize = 4096; // longer datagrams are cut by the kernel

    NetlinkSocket() = default;
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;

    // Not owned; may be null (messages are then walked but handed to nobody).
    void setHandler(NetlinkMessageHandler* handler) { handler_ = handler; }

    // A close-on-exec raw socket of the protocol, bound to port id 0 (the kernel picks one) and
    // the multicast group mask. 0, or -1 with the socket closed again.
    int open(int protocol, uint16_t family, uint32_t groups);

    // One message to the kernel: header (length + 16, type, flags, next sequence number, our
    // process id) and payload. The number of bytes written, or -1.
    int send(uint16_t type, const void* payload, uint32_t length, uint16_t flags);

    // Reads one datagram and walks it (see dispatch). Datagrams not sent by the kernel (another
    // process can address our port id) are dropped unread by the handler: 0. -1 when the read
    // fails.
    int receive();

    // Walks the messages of one datagram from the kernel, 4-byte aligned: each whole message goes
    // to the handler, in order. An NLMSG_ERROR with a negative error ends the walk with that
    // error (not handed on); NLMSG_DONE is handed on and ends the walk with 0. A message whose
    // length field is below 16 or beyond the bytes left ends the walk with 0.
    int dispatch(const void* datagram, size_t length);

private:
    NetlinkMessageHandler* handler_ = nullptr;
    uint32_t sequence_ = 0;
};

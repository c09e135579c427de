#pragma once

#include <linux/netlink.h>

#include <cstdint>

// Receives the messages a NetlinkSocket reads, including acknowledgements and NLMSG_DONE.
class NetlinkMessageHandler {
public:
    virtual ~NetlinkMessageHandler() = default;
    // header points at a whole message inside the received datagram (header->nlmsg_len bytes
    // are readable); payload is the bytes after the 16-byte header, length their count. Both
    // are valid only during the call.
    virtual void handleMessage(const nlmsghdr* header, const void* payload, uint32_t length) = 0;
};

#pragma once

#include <linux/if.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Builds rtnetlink messages as the kernel sends them: header, family header, attributes.
class NetlinkMessage {
public:
    NetlinkMessage(uint16_t type, const void* familyHeader, size_t size) : bytes_(16, 0)
    {
        append(familyHeader, size);
        setType(type);
    }

    static NetlinkMessage address(uint16_t type, uint8_t family, uint8_t prefix)
    {
        ifaddrmsg header{};
        header.ifa_family = family;
        header.ifa_prefixlen = prefix;
        return NetlinkMessage(type, &header, sizeof header);
    }
    static NetlinkMessage route(uint16_t type, uint8_t destinationPrefix)
    {
        rtmsg header{};
        header.rtm_family = AF_INET;
        header.rtm_dst_len = destinationPrefix;
        return NetlinkMessage(type, &header, sizeof header);
    }
    static NetlinkMessage link()
    {
        ifinfomsg header{};
        return NetlinkMessage(RTM_NEWLINK, &header, sizeof header);
    }
    static NetlinkMessage done()
    {
        int32_t zero = 0;
        return NetlinkMessage(NLMSG_DONE, &zero, sizeof zero);
    }

    NetlinkMessage& attribute(uint16_t type, const void* value, size_t size)
    {
        const uint16_t length = static_cast<uint16_t>(4 + size);
        append(&length, 2);
        append(&type, 2);
        append(value, size);
        bytes_.resize((bytes_.size() + 3) & ~size_t{3}, 0);
        return *this;
    }
    NetlinkMessage& text(uint16_t type, const std::string& value)
    {
        return attribute(type, value.c_str(), value.size() + 1);
    }
    // a.b.c.d in network order.
    NetlinkMessage& ipv4(uint16_t type, uint8_t a, uint8_t b, uint8_t c, uint8_t d)
    {
        const uint8_t value[4] = {a, b, c, d};
        return attribute(type, value, sizeof value);
    }
    NetlinkMessage& byte(uint16_t type, uint8_t value) { return attribute(type, &value, 1); }

    const nlmsghdr* header()
    {
        const uint32_t length = static_cast<uint32_t>(bytes_.size());
        std::memcpy(bytes_.data(), &length, sizeof length);
        return reinterpret_cast<const nlmsghdr*>(bytes_.data());
    }
    const void* payload() { return bytes_.data() + 16; }
    uint32_t payloadLength() const { return static_cast<uint32_t>(bytes_.size() - 16); }

private:
    void setType(uint16_t type) { std::memcpy(bytes_.data() + 4, &type, sizeof type); }
    void append(const void* data, size_t size)
    {
        const uint8_t* at = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), at, at + size);
    }

    // Aligned storage: the header is read in place.
    std::vector<uint8_t> bytes_;
};

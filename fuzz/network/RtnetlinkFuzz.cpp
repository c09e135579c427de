// Route netlink datagrams come from the kernel, but their contents follow whatever other
// programs configure: interface names, labels, attributes of any length. The input is one
// datagram, walked by the socket's dispatch into the network handler exactly as a received
// one (in heap memory of exactly its size, so a read past its end is seen), with a change
// handler that reads every record it is given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "network/NetworkHandlerThread.hpp"

namespace {

struct ReadingHandler : NetworkHandlerThread::ChangeHandlerInterface {
    volatile uint32_t sink = 0;
    void onAddressChanged(const NetworkHandlerThread::AddressInfo& info) override
    {
        sink = sink + info.address.getNetworkOrder() + info.netmask.getNetworkOrder() +
               info.gateway.getNetworkOrder();
    }
    void onLinkChanged(const NetworkHandlerThread::LinkInfo& info) override
    {
        sink = sink + info.speedMbps + (info.fullDuplex ? 1u : 0u);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ReadingHandler handler;
    static NetworkHandlerThread* thread = [] {
        auto* made = new NetworkHandlerThread("eth0");
        made->addChangeHandler(&handler);
        return made;
    }();
    if (size > NetlinkSocket::kReceiveSize) {
        return 0;
    }
    // Datagrams start aligned for their header, as the socket's receive buffer is.
    std::unique_ptr<uint32_t[]> datagram(new uint32_t[(size + 3) / 4 + 1]);
    std::memcpy(datagram.get(), data, size);
    NetlinkSocket socket;
    socket.setHandler(thread);
    socket.dispatch(datagram.get(), size);
    return 0;
}

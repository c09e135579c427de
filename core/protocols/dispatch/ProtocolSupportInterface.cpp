/*
 * Supplies the default answers of a protocol's support object and a registry of installed
 * supports. The registry has one atomic slot per protocol type number, so install and find take no
 * lock and may run on different threads.
 */
#include "protocols/dispatch/ProtocolSupportInterface.hpp"

#include <array>
#include <atomic>

#include "protocols/dispatch/ProtocolClient.hpp"

namespace {

// Indexed by type number; the known types are 2 to 5.
std::array<std::atomic<ProtocolSupportInterface*>, 8> supports{};

} // namespace

uint32_t ProtocolSupportInterface::requestsInFlightLimit() const
{
    return ProtocolClient::maxRequestsInFlight;
}

bool ProtocolSupportInterface::hasOwnPath() const
{
    return false;
}

void ProtocolSupportInterface::setUpClient(ProtocolClient*)
{
}

Qx3Node* ProtocolSupportInterface::getRoomNode(ProtocolClientData*)
{
    return nullptr;
}

void ProtocolSupportInterface::install(ProtocolType type, ProtocolSupportInterface* support)
{
    const auto index = static_cast<uint32_t>(type);
    // A type number of 8 or more is silently ignored, so find later returns null for it; numbers 0
    // to 7 are stored, None included.
    if (index < supports.size()) {
        supports[index].store(support);
    }
}

ProtocolSupportInterface* ProtocolSupportInterface::find(ProtocolType type)
{
    const auto index = static_cast<uint32_t>(type);
    return index < supports.size() ? supports[index].load() : nullptr;
}

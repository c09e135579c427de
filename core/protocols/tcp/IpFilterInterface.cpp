/*
 * Keeps the installed filter in an atomic pointer, so acceptors on other threads read it without a
 * lock; the base check admits every peer.
 */
#include "protocols/tcp/IpFilterInterface.hpp"

#include <atomic>

namespace {

std::atomic<IpFilterInterface*> installedFilter{nullptr};

} // namespace

bool IpFilterInterface::isAllowed(const IpV4Address&, ProtocolType)
{
    return true;
}

void IpFilterInterface::setInstance(IpFilterInterface* filter)
{
    installedFilter.store(filter);
}

IpFilterInterface* IpFilterInterface::getInstance()
{
    return installedFilter.load();
}

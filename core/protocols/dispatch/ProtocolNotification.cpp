/*
 * Tracks which clients a shared notification still has to be written to. addTargets fills a set,
 * setDone removes each client once written or gone, and the object is done when the set is empty.
 */
#include "protocols/dispatch/ProtocolNotification.hpp"

ProtocolNotification::ProtocolNotification(const char* key) : key_(key != nullptr ? key : "")
{
}

bool ProtocolNotification::isDone()
{
    return targets_.empty();
}

bool ProtocolNotification::isBusy(ProtocolClient* client)
{
    // True only after setBusy, and only for a client still in the set, so a client already written
    // to is not served again.
    return busy_ == 1 && !targets_.empty() && targets_.count(client) != 0;
}

void ProtocolNotification::setBusy()
{
    busy_ = 1;
}

void ProtocolNotification::setDone(ProtocolClient* client)
{
    targets_.erase(client);
}

void ProtocolNotification::addTargets(const std::vector<ProtocolClient*>& clients)
{
    targets_.insert(clients.begin(), clients.end());
}

/*
 * Holds the one installed room lookup in an atomic, so protocol threads can read it while the
 * management installs or clears it.
 */
#include "rooms/CrosspointManagementInterface.hpp"

#include <atomic>

namespace {

std::atomic<CrosspointManagementInterface*> installedManagement{nullptr};

} // namespace

void CrosspointManagementInterface::install(CrosspointManagementInterface* management)
{
    installedManagement.store(management);
}

CrosspointManagementInterface* CrosspointManagementInterface::installed()
{
    return installedManagement.load();
}

Qx3Node* findRoomNode(const char* roomName)
{
    CrosspointManagementInterface* management = CrosspointManagementInterface::installed();
    // A null name is passed on as the empty one.
    return management != nullptr ? management->getRoomNode(roomName != nullptr ? roomName : "") : nullptr;
}

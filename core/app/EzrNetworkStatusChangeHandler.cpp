/*
 * Compares each change report with the last address or link speed seen, and runs a systemctl
 * restart only when the value differs. The new value is stored before the restart, so a failed
 * restart is not retried for the same value.
 */
#include "app/EzrNetworkStatusChangeHandler.hpp"

#include "app/MdnsConfig.hpp"
#include "network/ServiceCommands.hpp"

void EzrNetworkStatusChangeHandler::onAddressChanged(const NetworkHandlerThread::AddressInfo& info)
{
    if (info.address == lastAddress_) {
        return;
    }
    lastAddress_ = info.address;
    restartMdnsService();
}

void EzrNetworkStatusChangeHandler::onLinkChanged(const NetworkHandlerThread::LinkInfo& info)
{
    if (info.speedMbps == lastSpeed_) {
        return;
    }
    lastSpeed_ = info.speedMbps;
    int exitCode = 0;
    runCommand("/usr/bin/systemctl", {"systemctl", "restart", "network"}, exitCode);
}

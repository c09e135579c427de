#include "CoordinatorSupport.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "MonotonicTimer/MonotonicTimer.hpp"
#include "Socket/TcpListener.hpp"
#include "protocols/dispatch/MessageCoordinator.hpp"
#include "protocols/dispatch/NotificationGenerator.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"

namespace {

const Timer* real()
{
    return MonotonicTimer::getInstance();
}

} // namespace

TestCoordinator::TestCoordinator(Log* log) : MessageCoordinator(log, &startClock_), startClock_(this)
{
}

int TestCoordinator::StartClock::getClockId() const
{
    return real()->getClockId();
}

uint32_t TestCoordinator::StartClock::getSeconds() const
{
    return real()->getSeconds();
}

uint32_t TestCoordinator::StartClock::getMilliseconds() const
{
    return real()->getMilliseconds();
}

void TestCoordinator::StartClock::sleep(uint32_t ms) const
{
    const uint32_t start = real()->getMilliseconds();
    while (!coordinator_->isReady() && real()->getMilliseconds() - start < ms) {
        real()->sleep(1);
    }
}

timespec TestCoordinator::StartClock::getDeadline(uint32_t ms) const
{
    return real()->getDeadline(ms);
}

void bindCoordinator(MessageCoordinator* coordinator, Log* log)
{
    ProtocolClient::setMessageCoordinator(coordinator);
    ProtocolClient::setLog(log);
    NotificationGenerator::getInstance()->setMessageCoordinator(coordinator);
    NotificationGenerator::getInstance()->enableNotifications();
}

void unbindCoordinator()
{
    NotificationGenerator::getInstance()->disableNotifications();
    NotificationGenerator::getInstance()->setMessageCoordinator(nullptr);
    ProtocolClient::setLog(nullptr);
    ProtocolClient::setMessageCoordinator(nullptr);
}

uint16_t listenOnFreePort(TcpListener& listener)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        socklen_t length = sizeof(address);
        const bool bound = probe >= 0 &&
                           bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                           getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        if (probe >= 0) {
            close(probe);
        }
        if (bound && listener.listen(ntohs(address.sin_port), nullptr) == 0) {
            return listener.getPort();
        }
    }
    return 0;
}

#include "CoordinatorSupport.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "MonotonicTimer/MonotonicTimer.hpp"
#include "Socket/TcpListener.hpp"
#include "protocols/dispatch/MessageCoordinator.hpp"
#include "protocols/dispatch/NotificationGenerator.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"
#include "protocols/dispatch/ProtocolNotification.hpp"

namespace {

const Timer* real()
{
    return MonotonicTimer::getInstance();
}

// Only there to be written to while the coordinator stops.
class NudgeClient : public ProtocolClient {
public:
    NudgeClient() : ProtocolClient(ProtocolType::None) {}
    void sendResponse() override { getResponse().clear(); }
};

} // namespace

int QuickClock::getClockId() const
{
    return real()->getClockId();
}

uint32_t QuickClock::getSeconds() const
{
    return real()->getSeconds();
}

uint32_t QuickClock::getMilliseconds() const
{
    return real()->getMilliseconds();
}

void QuickClock::sleep(uint32_t ms) const
{
    real()->sleep(ms > 0 ? 1 : 0);
}

timespec QuickClock::getDeadline(uint32_t ms) const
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

void stopPromptly(MessageCoordinator& coordinator)
{
    NudgeClient nudge;
    coordinator.registerClient(&nudge);
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        coordinator.stop();
        stopped = true;
    });
    while (!stopped) {
        auto* empty = new ProtocolNotification("");
        empty->setBusy();
        coordinator.queueResponse(&nudge, empty);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stopper.join();
    coordinator.unregisterClient(&nudge);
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

#include "CoordinatorSupport.hpp"

#include "MonotonicTimer/MonotonicTimer.hpp"
#include "nodes/StringList.hpp"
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

std::vector<std::string> subscriptionsOf(ProtocolClient& client)
{
    NameList paths;
    NotificationGenerator::getInstance()->listSubscriptions(&client, paths);
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < paths.count(); ++i) {
        texts.emplace_back(paths.at(i));
    }
    return texts;
}

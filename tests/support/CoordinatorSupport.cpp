/*
 * Wires a real message coordinator into the process-wide client and notification singletons for
 * tests and undoes it again; subscriptionsOf copies the generator's list for one client into
 * strings a test can compare.
 */
#include "CoordinatorSupport.hpp"

#include "MonotonicTimer/MonotonicTimer.hpp"
#include "nodes/StringList.hpp"
#include "protocols/dispatch/MessageCoordinator.hpp"
#include "protocols/dispatch/NotificationGenerator.hpp"
#include "protocols/dispatch/ProtocolClient.hpp"

// The shared MonotonicTimer instance serves as the coordinator's clock.
TestCoordinator::TestCoordinator(Log* log) : MessageCoordinator(log, MonotonicTimer::getInstance())
{
}

void bindCoordinator(MessageCoordinator* coordinator, Log* log)
{
    ProtocolClient::setMessageCoordinator(coordinator);
    ProtocolClient::setLog(log);
    NotificationGenerator::getInstance()->setMessageCoordinator(coordinator);
    // Switched on last, once the generator already has its coordinator.
    NotificationGenerator::getInstance()->enableNotifications();
}

void unbindCoordinator()
{
    // Runs in reverse order of bindCoordinator: notifications stop before the coordinator they
    // would go through is cleared.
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

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocols/dispatch/MessageCoordinator.hpp"

class Log;

// The pieces every test that runs the real message coordinator (and the TCP server in front of
// it) needs, so that the fixtures differ only in what they serve.

// The coordinator as the tests run it: on the real monotonic clock.
class TestCoordinator : public MessageCoordinator {
public:
    explicit TestCoordinator(Log* log);
};

// Binds the process-wide pieces as the daemon does: clients reach the coordinator and log to
// log, the notification generator queues through it and is switched on.
void bindCoordinator(MessageCoordinator* coordinator, Log* log);
// Undoes bindCoordinator.
void unbindCoordinator();

class ProtocolClient;

// The paths the notification generator holds for the client, in its order.
std::vector<std::string> subscriptionsOf(ProtocolClient& client);

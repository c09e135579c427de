#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "MonotonicTimer/Timer.hpp"
#include "protocols/dispatch/MessageCoordinator.hpp"

class Log;

// The pieces every test that runs the real message coordinator (and the TCP server in front of
// it) needs, so that the fixtures differ only in what they serve.

// The coordinator as the tests run it. Its start polls for its thread once a second; here
// each sleep of that poll ends as soon as the thread is set up, so a start costs only the
// set-up and still has its full patience on a loaded machine.
class TestCoordinator : public MessageCoordinator {
public:
    explicit TestCoordinator(Log* log);

private:
    class StartClock : public Timer {
    public:
        explicit StartClock(MessageCoordinator* coordinator) : coordinator_(coordinator) {}
        int getClockId() const override;
        uint32_t getSeconds() const override;
        uint32_t getMilliseconds() const override;
        void sleep(uint32_t ms) const override;
        timespec getDeadline(uint32_t ms) const override;

    private:
        MessageCoordinator* const coordinator_;
    };

    StartClock startClock_;
};

// Binds the process-wide pieces as the daemon does: clients reach the coordinator and log to
// log, the notification generator queues through it and is switched on.
void bindCoordinator(MessageCoordinator* coordinator, Log* log);
// Undoes bindCoordinator.
void unbindCoordinator();

class ProtocolClient;

// The paths the notification generator holds for the client, in its order.
std::vector<std::string> subscriptionsOf(ProtocolClient& client);

#pragma once

#include <cstdint>

#include "MonotonicTimer/Timer.hpp"

class Log;
class MessageCoordinator;
class TcpListener;

// The pieces every test that runs the real message coordinator (and the TCP server in front of
// it) needs, so that the fixtures differ only in what they serve.

// The monotonic clock whose sleeps are cut to a millisecond: the coordinator's start polls
// for its thread once a second.
class QuickClock : public Timer {
public:
    int getClockId() const override;
    uint32_t getSeconds() const override;
    uint32_t getMilliseconds() const override;
    void sleep(uint32_t ms) const override;
    timespec getDeadline(uint32_t ms) const override;
};

// Binds the process-wide pieces as the daemon does: clients reach the coordinator and log to
// log, the notification generator queues through it and is switched on.
void bindCoordinator(MessageCoordinator* coordinator, Log* log);
// Undoes bindCoordinator.
void unbindCoordinator();

// Stops a coordinator without waiting out its 3-second select: while the stop joins, empty
// notifications to a registered client keep waking its thread.
void stopPromptly(MessageCoordinator& coordinator);

// Listens on a port that was free a moment ago (retrying when another process takes it
// first); the port, or 0.
uint16_t listenOnFreePort(TcpListener& listener);

#pragma once

#include <QString>

#include "core/Qx3Manager.hpp"
#include "screens/Pool.hpp"

// ZR2S-menu-sim's client port and intervals from the environment, so that a test can run the
// program against a relay and with short waits. ZR2S_MENU_SETTINGS holds words "name=value"
// separated by spaces, each value a decimal number:
//   port                  the daemon's QX3 port on 127.0.0.1 (1-65535)
//   connectionTimeoutMs   the boot-failure screen after this long without a connection
//   reconnectIntervalMs   openRetryIntervalMs   openAttempts      the client's pacing
//   lockedWarningMs       messageMs             failRefreshMs     the pool's status timers
// Intervals are 1 to 86400000.
struct SimMenuSettings {
    Qx3ClientSettings client;
    Pool::Intervals pool;
};

// Reads text over the defaults in settings; false (settings untouched) with error naming the
// first word that is no known name or no number in range.
bool parseSimMenuSettings(const QString& text, SimMenuSettings& settings, QString& error);

// Reads ZR2S_MENU_SETTINGS and hands the result to the client's and the pool's instances
// before they are made; a refused text is reported on standard error and nothing changes.
void applySimMenuSettings();

#pragma once

#include <functional>

// The one QCoreApplication of a Qt test program, made on first use (offscreen platform, no
// display needed).
void ensureQtApplication();
// Runs the event loop until condition holds or timeoutMs pass; whether it held. Waits on
// events, not on the clock: sockets and timers wake it.
bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
// Handles the events that are due now and those they post, for up to ms.
void pumpFor(int ms);

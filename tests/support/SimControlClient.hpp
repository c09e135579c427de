#pragma once

#include <string>

// Sends one line to the simulation's control socket below root (<root>/sim/control) and
// returns its answer line without the line end: "OK ...", "ERR ..." from the simulation, or
// "ERR connect: <reason>", "ERR send: <reason>", "ERR timeout", "ERR no answer" from here.
std::string simControl(const std::string& root, const std::string& line, int timeoutMs = 5000);

// The simulated GPIO driver's history ("gpio history"): a time stamp to count from, and the
// levels line `line` was set to after it, oldest first ("10" for one pulse).
unsigned long long simGpioHistoryMark(const std::string& root);
std::string simGpioLevelsSince(const std::string& root, unsigned line, unsigned long long markNs);

#pragma once

#include <string>

// Sends one line to the simulation's control socket below root (<root>/sim/control) and
// returns its answer line without the line end: "OK ...", "ERR ..." from the simulation, or
// "ERR connect: <reason>", "ERR send: <reason>", "ERR timeout", "ERR no answer" from here.
std::string simControl(const std::string& root, const std::string& line, int timeoutMs = 5000);

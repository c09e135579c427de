#pragma once

#include <string>

#include "StormLoad.hpp"

// The storm patterns. Each start prepares the daemon, spawns its clients on the load and
// returns "" or why it could not start.

// QX3 (Qx3Patterns.cpp)
std::string startPresetRecalls(StormLoad& load);
std::string startCrosspointSwitches(StormLoad& load);
std::string startPortSettings(StormLoad& load);
std::string startEdidSwitches(StormLoad& load);
std::string startSubscribersThatNeverRead(StormLoad& load);
std::string startConnectionChurn(StormLoad& load);

// QX2, SIS-compatible and debug ports (LegacyFloods.cpp)
std::string startQx2Flood(StormLoad& load);
std::string startSisFlood(StormLoad& load);
std::string startDebugFlood(StormLoad& load);

// Clients that misbehave (HostileClients.cpp)
std::string startPartialLines(StormLoad& load);
std::string startBurstAndHangUp(StormLoad& load);

// Clients that ask for large answers and read them at their own pace (LargeAnswers.cpp)
std::string startHalfClosingScripts(StormLoad& load);
std::string startSlowReaders(StormLoad& load);

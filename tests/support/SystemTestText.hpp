#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Eventually.hpp"

// Small readers of what the simulated daemon writes, shared by the system tests.

// The daemon's last boot line: from here on it serves every protocol.
inline const std::string daemonReady = "Ready to accept DEBUGPROTOCOL connections on port 6666!";

// How often part stands in text, overlapping places counted.
inline size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// How long a test waits for the system log to show a line. The simulated syslog files the lines
// on a thread of its own, which on a loaded machine lags seconds behind the daemon's answers; a
// correct daemon's line comes within the bound a boot is given (SimDaemon::waitFor).
inline constexpr int systemLogWaitMs = 60000;

// Whether shows, a condition on the system log, came to hold within systemLogWaitMs.
template <typename Shows> bool eventuallyLogged(Shows shows)
{
    return eventually(shows, systemLogWaitMs);
}

// The entries of a board port's "log" answer ("OK 54:... | 96:..."), oldest first.
inline std::vector<std::string> entriesOf(const std::string& answer)
{
    std::vector<std::string> entries;
    if (answer.rfind("OK ", 0) != 0) {
        return entries;
    }
    size_t at = 3;
    for (size_t bar = answer.find(" | ", at);; bar = answer.find(" | ", at)) {
        entries.push_back(answer.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
        if (bar == std::string::npos) {
            return entries;
        }
        at = bar + 3;
    }
}

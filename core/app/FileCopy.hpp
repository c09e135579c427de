#pragma once

#include <string>

// A whole copy of from into to (created or truncated), synced before it counts; false on any
// failure, which may leave part of a copy under to, and when from is no regular file (a FIFO is
// never waited on). The paths are used as they are.
bool copyFileSynced(const std::string& from, const std::string& to);

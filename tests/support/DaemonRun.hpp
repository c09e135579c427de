#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

class SimDaemon;

// One timing run of ZR2S-core-sim for the daemon benchmarks: a fresh root below /tmp (named
// after tag) in ZR2S_ROOT, the daemon started with these variables until its console shows
// ready, measure(daemon, root), then 'q' and the root removed. What goes wrong is printed.
// Whether the daemon came up, measure succeeded and 'q' ended it cleanly.
bool runOnFreshRoot(const std::string& program, const std::string& tag,
                    const std::vector<std::pair<std::string, std::string>>& environment,
                    const std::string& ready,
                    const std::function<bool(SimDaemon&, const std::string&)>& measure);

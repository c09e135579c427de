#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// The sim's records of device traffic live as long as the daemon: each keeps at least the
// newest historyLimit entries and drops the older half once it holds twice as many.
inline constexpr size_t historyLimit = 4096;

template <typename T> void appendBounded(std::vector<T>& history, T entry)
{
    if (history.size() >= 2 * historyLimit) {
        history.erase(history.begin(), history.begin() + historyLimit);
    }
    history.push_back(std::move(entry));
}

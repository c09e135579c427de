#pragma once

#include <chrono>
#include <thread>

// Polls condition every millisecond until it holds or timeoutMs have passed; whether it held.
// For waiting on another thread without asserting how long it takes.
template <typename Condition> bool eventually(Condition condition, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

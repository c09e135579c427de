#pragma once

#include <atomic>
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

// Runs call on a thread of its own; whether it returns within timeoutMs. For calls that must
// end a wait rather than sit it out (a stop, a listener change): give the waiting side a
// time-out far beyond timeoutMs. A call that does not return is still joined.
template <typename Call> bool endsPromptly(Call call, int timeoutMs = 5000)
{
    std::atomic<bool> done{false};
    std::thread caller([&] {
        call();
        done = true;
    });
    const bool ended = eventually([&] { return done.load(); }, timeoutMs);
    caller.join();
    return ended;
}

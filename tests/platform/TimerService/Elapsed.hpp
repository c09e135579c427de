#pragma once

#include <chrono>

// Wall time since construction on the steady clock, in milliseconds.
class Elapsed {
public:
    long ms() const
    {
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
                .count());
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "DeviceModel.hpp"

// One line request the driver accepted.
struct GpioLevelRecord {
    unsigned line;
    bool level;
    std::chrono::nanoseconds at; // monotonic clock (steady_clock)
};

// The product's GPIO driver (/dev/ezrgpio): six output lines, each driven by its own ioctl
// request number (666 + line) with the level as the integer argument (non-zero: high).
// Lines start low. Every accepted request goes into the history; a change of level also
// reaches the line's edge listeners (the models of what hangs on the line).
class SimGpioDriver : public DeviceModel {
public:
    static constexpr unsigned lineCount = 6;
    static constexpr unsigned long firstRequest = 666;

    // Called outside the model's lock, in request order, so a listener may read the lines.
    using EdgeListener = std::function<void(unsigned line, bool level, std::chrono::nanoseconds at)>;

    void addEdgeListener(unsigned line, EdgeListener listener);
    // errno for the next count requests, which change nothing.
    void failRequests(int error, unsigned count = 1);

    bool level(unsigned line) const;
    std::vector<GpioLevelRecord> history() const;
    void clearHistory();

    int ioctl(unsigned long request, void* argument) override;

private:
    mutable std::mutex mutex_;
    uint32_t levels_ = 0;
    std::vector<GpioLevelRecord> history_;
    std::vector<EdgeListener> listeners_[lineCount];
    int failError_ = 0;
    unsigned failCount_ = 0;
};

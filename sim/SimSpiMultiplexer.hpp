#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "DeviceModel.hpp"

// One selection the multiplexer accepted.
struct MultiplexerSelection {
    uint32_t channel;
    std::chrono::nanoseconds at; // monotonic clock (steady_clock)
};

// The SPI chip-select multiplexer (/dev/spimux): ioctl request 666 with the channel as the
// integer argument routes both SPI controllers' lines to that channel. No channel is selected
// at start. Every accepted request goes into the history, a repeated channel too.
class SimSpiMultiplexer : public DeviceModel {
public:
    static constexpr unsigned long selectRequest = 666;
    static constexpr uint32_t noChannel = 0xFFFFFFFF;

    // Told every accepted channel, under the model's lock (so in selection order).
    using SelectionListener = std::function<void(uint32_t channel)>;
    void setSelectionListener(SelectionListener listener);

    // errno for the next count requests; the selection stays as it was.
    void failSelections(int error, unsigned count = 1);

    uint32_t selected() const;
    std::vector<MultiplexerSelection> history() const;
    // Accepted requests since start, however long the history.
    uint64_t selectionCount() const;
    void clearHistory();

    int ioctl(unsigned long request, void* argument) override;

private:
    mutable std::mutex mutex_;
    uint32_t selected_ = noChannel;
    std::vector<MultiplexerSelection> history_;
    uint64_t selections_ = 0;
    SelectionListener listener_;
    int failError_ = 0;
    unsigned failCount_ = 0;
};

#pragma once

#include <atomic>
#include <cstdint>

// What the I/O ports report about a port, plus the signal-present flag the high-speed layers
// take from the crosspoint chips. The I/O thread writes the words while protocol threads build
// status texts and the timer thread refreshes the flag, so every field is atomic.
class PortStatus {
public:
    // Four 2-bit fields; in each the upper bit says "reported", the lower bit is the value.
    static constexpr uint16_t kUnknown = 0xFFFF;

    PortStatus() = default;
    virtual ~PortStatus() = default;
    PortStatus(const PortStatus&) = delete;
    PortStatus& operator=(const PortStatus&) = delete;

    uint16_t getStatus() const { return status_.load(std::memory_order_acquire); }
    void setStatus(uint16_t status) { status_.store(status, std::memory_order_release); }
    uint32_t getGuiStatus() const { return guiStatus_.load(std::memory_order_acquire); }
    void setGuiStatus(uint32_t status) { guiStatus_.store(status, std::memory_order_release); }
    bool isInputActive() const { return inputActive_.load(std::memory_order_acquire); }
    void setInputActive(bool active) { inputActive_.store(active, std::memory_order_release); }

    // The status word when it carries bits 2-3 of its own; otherwise a signal seen by the chip
    // fills them in as "reported and true".
    uint16_t getEffectiveStatus() const;

private:
    std::atomic<uint32_t> guiStatus_{0};
    std::atomic<uint16_t> status_{kUnknown};
    std::atomic<bool> inputActive_{false};
};

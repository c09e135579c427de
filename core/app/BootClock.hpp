#pragma once

#include <atomic>
#include <cstdint>

// Every wait of the boot (reset pulses, bus settle times, the coordinator's second, the SD card
// polls) goes through one clock, so tests run the boot without waiting and a measurement can
// take the slept time off the boot time. The real clock sleeps; both count what they slept.
class BootClock {
public:
    virtual ~BootClock() = default;

    // Waits us microseconds (or pretends to) and adds them to the total.
    void sleepUs(uint64_t us);
    void sleepMs(uint32_t ms) { sleepUs(static_cast<uint64_t>(ms) * 1000u); }
    uint64_t sleptUs() const { return slept_.load(); }

    // The process's clock: the real one unless a test installed another (not owned; null
    // restores the real one).
    static BootClock& get();
    static void install(BootClock* clock);

protected:
    virtual void wait(uint64_t us);

private:
    std::atomic<uint64_t> slept_{0};
};

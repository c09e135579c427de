#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Drives the simulated front panel from outside: writes button and encoder records into the
// input FIFOs under a root (<root>/dev/input/event<N>) and reads the LED log the menu's LED
// model keeps (<root>/sim/leds.log). Each record carries the time stamp it is given.
class PanelDriver {
public:
    explicit PanelDriver(std::string root) : root_(std::move(root)) {}

    // One button of a panel device (2, 3 or 4): its code before the device offset (704-743),
    // an EV_KEY record (value 1 press, 0 release, 2 auto-repeat) and an EV_SYN.
    bool key(int device, int code, int value, int64_t seconds = 0, int64_t microseconds = 0) const;
    bool press(int device, int code) const { return key(device, code, 1) && key(device, code, 0); }
    // One encoder detent at a time stamp: REL_X of value, then EV_SYN.
    bool detent(int value, int64_t seconds, int64_t microseconds) const;
    // Raw bytes into a device's FIFO (for reads that are not whole records).
    bool raw(int device, const std::string& bytes) const;

    // The log's lines, "event<N> <led> <state>".
    std::vector<std::string> ledLog() const;
    // (device, LED) to the last state written.
    std::map<std::pair<int, int>, int> ledMap() const;
    // The state of one LED, 0 when never written.
    int led(int device, int number) const;
    // Forgets the log so far.
    void clearLog() const;

private:
    std::string root_;
};

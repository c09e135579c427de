#pragma once

#include <map>
#include <mutex>
#include <string>

#include "DeviceModel.hpp"

// A front-panel input device (/dev/input/eventN): a FIFO at that path under the root carries the
// records a test or the desktop feeds in, and a writer held open by the model keeps the reader
// from ever seeing end of file. Writes are LED records: each EV_LED record lands in the LED map
// and as "event<N> <led> <state>" in <root>/sim/leds.log.
class EvdevModel : public DeviceModel {
public:
    // error: what failed, else empty (the device then fails its opens).
    EvdevModel(const std::string& root, int number, std::string& error);
    ~EvdevModel() override;
    EvdevModel(const EvdevModel&) = delete;
    EvdevModel& operator=(const EvdevModel&) = delete;

    int openOwnDescriptor(int flags) override;
    bool takesOwnWrites() const override { return true; }
    int openError() const override;
    ssize_t write(const void* buffer, size_t length) override;

    // The FIFO's writing end, for feeders in this process; -1 when it could not be made.
    int feedDescriptor() const { return feeder_; }
    std::string fifoPath() const { return fifo_; }
    // LED number to state, as last written.
    std::map<int, int> leds() const;

private:
    int number_;
    std::string fifo_;
    std::string log_;
    int feeder_ = -1;
    mutable std::mutex mutex_;
    std::map<int, int> leds_;
};

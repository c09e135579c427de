#pragma once

#include <memory>
#include <vector>

#include "TimerService/TimerService.hpp"
#include "nodes/Qx3Node.hpp"

class Measurement;
class PropertyMeasurement;

// A node "HEALTH" showing its measurements as read-only properties, all notified once a
// second so that an opened node streams the readings. A derived node reads its sensors and
// updates its measurements in refresh, then calls this refresh.
//
// The constructor registers the refresh timer: the boot builds every health node before the
// timer thread runs. stopRefreshing removes it; a derived node calls it first in its
// destructor so that no refresh runs on its half-destroyed measurements.
class HealthNode : public Qx3Node, public TimerService::CallbackInterface {
public:
    static constexpr uint32_t RefreshPeriodMs = 1000;

    // timers: not owned, outlives the node. Registers the node's refresh with a period of
    // RefreshPeriodMs.
    explicit HealthNode(TimerService& timers = *TimerService::getInstance());
    ~HealthNode() override;

    void stopRefreshing();

    // Shows the measurement (not owned; it outlives the node) as a property.
    void addMeasurement(Measurement& measurement);
    // Notifies every measurement property once, in name order.
    virtual void refresh();
    void onTimer() override { refresh(); }

private:
    TimerService& timers_;
    std::vector<std::shared_ptr<PropertyMeasurement>> properties_; // in name order
};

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
// The refresh timer starts only once the whole node is built (startRefreshing, called by its
// creator) and stops with stopRefreshing, which a derived node calls first in its destructor
// so that no refresh runs on its half-destroyed measurements.
class HealthNode : public Qx3Node, public TimerService::CallbackInterface {
public:
    static constexpr uint32_t RefreshPeriodMs = 1000;

    // timers: not owned, outlives the node.
    explicit HealthNode(TimerService& timers = *TimerService::getInstance());
    ~HealthNode() override;

    // 0, or the timer service's -1.
    int startRefreshing();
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

/*
 * Shows each added measurement as a PropertyMeasurement kept in name order and notifies them all
 * on each timer tick; a derived refresh updates its values and then calls this refresh.
 */
#include "hardware/health/HealthNode.hpp"

#include <algorithm>
#include <cstring>

#include "hardware/health/PropertyMeasurement.hpp"

HealthNode::HealthNode(TimerService& timers) : Qx3Node("HEALTH"), timers_(timers)
{
    // -1 only when out of timer descriptors; the node then shows its readings unrefreshed.
    (void)timers_.addTimer(this, RefreshPeriodMs);
}

HealthNode::~HealthNode()
{
    stopRefreshing();
    // The timer is stopped first so that no refresh notifies a property while it is being removed.
    for (const std::shared_ptr<PropertyMeasurement>& property : properties_) {
        removeProperty(property);
    }
}

void HealthNode::stopRefreshing()
{
    timers_.removeTimer(this);
}

void HealthNode::addMeasurement(Measurement& measurement)
{
    auto property = std::make_shared<PropertyMeasurement>(&measurement);
    addProperty(property);
    // upper_bound keeps the list sorted by name, and a measurement whose name equals an earlier
    // one goes after it.
    const auto at = std::upper_bound(properties_.begin(), properties_.end(), property,
                                     [](const auto& left, const auto& right) {
                                         return std::strcmp(left->getName(), right->getName()) < 0;
                                     });
    properties_.insert(at, property);
}

void HealthNode::refresh()
{
    for (const std::shared_ptr<PropertyMeasurement>& property : properties_) {
        property->notify();
    }
}

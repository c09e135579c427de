/*
 * Turns the SwReset property into driver soft-reset calls, acting only when the polled value
 * differs from the last one acted on.
 */
#include "hardware/m21x48/M21x48Node.hpp"

#include "hardware/m21x48/M21x48Driver.hpp"
#include "nodes/PropertyBool.hpp"

M21x48Node::M21x48Node(M21x48Driver* driver, const char* name)
    : Qx3Node(name), swReset_(std::make_shared<PropertyBool>("SwReset")), driver_(driver)
{
    addProperty(swReset_);
}

M21x48Node::~M21x48Node() = default;

void M21x48Node::pollSwReset()
{
    const uint8_t value = swReset_->value() ? 1 : 0;
    if (value == lastValue_) {
        return;
    }
    // This is recorded before the call, so a failed reset is not retried on later polls.
    lastValue_ = value;
    // Failures are logged by the driver.
    (void)driver_->softReset(value != 0);
}

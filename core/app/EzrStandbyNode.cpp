/*
 * Implements the power node. standby and wakeUp set requested_ and the shared
 * Qx3Node::nodesDisabled flag; setOperation is how the main loop reports the mode it reached. When
 * both supply pins are given, the node registers itself for a once-a-second timer. Each tick reads
 * both pins and moves Psu1 and Psu2 between running and failed, logging each change. polling_
 * records whether the timer registration succeeded, so the destructor removes only a timer that
 * was added.
 */
#include "app/EzrStandbyNode.hpp"

#include "Gpio/Gpio.hpp"
#include "Log/Log.hpp"
#include "Log/LogPool.hpp"
#include "nodes/PropertyText.hpp"

namespace {

// These values are what setOperation stores and what standby and wakeUp compare against: 0 NORMAL,
// 1 STANDBY.
constexpr PropertyEnum::Entry operationModes[] = {{0, "NORMAL"}, {1, "STANDBY"}};
constexpr PropertyEnum::Entry supplyStates[] = {{0, "running"}, {1, "failed"}};

} // namespace

EzrStandbyNode::EzrStandbyNode(Gpio* psu1, Gpio* psu2, TimerService& timers, Log* log)
    : Qx3Node("POWER"), operation_(std::make_shared<PropertyEnum>("Operation", operationModes, 2)),
      psu_{std::make_shared<PropertyEnum>("Psu1", supplyStates, 2),
           std::make_shared<PropertyEnum>("Psu2", supplyStates, 2)},
      standby_(std::make_shared<ObjectMethod<EzrStandbyNode>>("standby", this, &EzrStandbyNode::standby, 1)),
      wakeUp_(std::make_shared<ObjectMethod<EzrStandbyNode>>("wakeUp", this, &EzrStandbyNode::wakeUp, 1)),
      pins_{psu1, psu2}, timers_(timers), log_(log)
{
    operation_->setDescription("[\"NORMAL\" | \"STANDBY\"] Current operation mode");
    standby_->setDescription("Puts the matrix to standby mode");
    wakeUp_->setDescription("Brings the matrix out of standby mode");
    operation_->setReadOnly(true);
    addProperty(operation_);
    addMethod(standby_);
    addMethod(wakeUp_);
    // With only one pin given, neither PSU property nor the timer is added, so pollSupply is never
    // reached for a null pin.
    if (psu1 != nullptr && psu2 != nullptr) {
        psu_[0]->setDescription("The actual state of power supply unit 1");
        psu_[1]->setDescription("The actual state of power supply unit 2");
        for (const auto& psu : psu_) {
            psu->setReadOnly(true);
            addProperty(psu);
        }
        // Only a return of 0 from addTimer counts as registered.
        polling_ = timers_.addTimer(this, pollMs) == 0;
    }
}

EzrStandbyNode::~EzrStandbyNode()
{
    // A timer that failed to register, or was never asked for, is not removed.
    if (polling_) {
        timers_.removeTimer(this);
    }
    removeMethod(standby_);
    removeMethod(wakeUp_);
}

Log* EzrStandbyNode::log()
{
    return log_ != nullptr ? log_ : getCoreLog();
}

// Any non-zero mode is stored as 1, so setOperation(5) shows STANDBY.
void EzrStandbyNode::setOperation(uint8_t mode)
{
    (void)operation_->setNumericValue(mode != 0 ? 1 : 0);
}

// Both methods look at Operation, not at the request: until the main loop has switched, the
// old mode still shows and the opposite request is refused.
Qx3ErrorCode EzrStandbyNode::standby(ArgumentList&, char*, uint32_t)
{
    if (operation_->getNumericValue() == 1) {
        return Qx3Error::illegalOperation;
    }
    requested_.store(true);
    // Other nodes are disabled as soon as standby is asked for, not when the main loop reports the
    // switch; this node stays usable because its isLocked returns false.
    Qx3Node::nodesDisabled.store(1);
    return Qx3Error::success;
}

Qx3ErrorCode EzrStandbyNode::wakeUp(ArgumentList&, char*, uint32_t)
{
    if (operation_->getNumericValue() == 0) {
        return Qx3Error::illegalOperation;
    }
    requested_.store(false);
    Qx3Node::nodesDisabled.store(0);
    return Qx3Error::success;
}

void EzrStandbyNode::onTimer()
{
    pollSupply(0);
    pollSupply(1);
}

void EzrStandbyNode::pollSupply(int index)
{
    bool level = false;
    if (pins_[index]->readInput(level).failed()) {
        // An unreadable line keeps the last state: no alarm on a bus hiccup.
        return;
    }
    const int32_t state = psu_[index]->getNumericValue();
    // A high line means the supply failed. Only a change of state is logged and stored: a line
    // high for ten polls logs running -> failed once, at the first poll.
    if (level && state == 0) {
        // index + 1 makes the log name the supplies 1 and 2, as the Psu1 and Psu2 properties do.
        log()->log(3, "HW", 1, "Psu_%d: running -> failed", index + 1);
        (void)psu_[index]->setNumericValue(1);
    } else if (!level && state == 1) {
        log()->log(2, "HW", 0, "Psu_%d: failed -> running", index + 1);
        (void)psu_[index]->setNumericValue(0);
    }
}

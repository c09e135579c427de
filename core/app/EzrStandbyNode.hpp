#pragma once

#include <atomic>
#include <memory>

#include "TimerService/TimerService.hpp"
#include "hardware/health/StandbyRequestInterface.hpp"
#include "nodes/Method.hpp"
#include "nodes/Qx3Node.hpp"

class Gpio;
class Log;
class PropertyEnum;

// /MANAGEMENT/POWER: records a standby or wake-up request (the main loop does the switching
// and then sets Operation), disables every other node while standby is asked for, and on
// frames with power-supply state lines shows and logs each supply's state, polled once a
// second. Usable in standby.
class EzrStandbyNode : public Qx3Node,
                       public TimerService::CallbackInterface,
                       public StandbyRequestInterface {
public:
    static constexpr uint32_t pollMs = 1000;

    // psu1, psu2: not owned, outlive the node; both or neither. timers: where the poll runs.
    EzrStandbyNode(Gpio* psu1, Gpio* psu2, TimerService& timers = *TimerService::getInstance(),
                   Log* log = nullptr);
    ~EzrStandbyNode() override;

    bool isStandbyRequested() override { return requested_.load(); }
    // 0 NORMAL, 1 STANDBY; the main loop's word that the switch is done.
    void setOperation(uint8_t mode);
    bool isLocked() override { return false; }
    void onTimer() override;

private:
    Qx3ErrorCode standby(ArgumentList& arguments, char* result, uint32_t resultSize);
    Qx3ErrorCode wakeUp(ArgumentList& arguments, char* result, uint32_t resultSize);
    void pollSupply(int index);
    Log* log();

    std::atomic<bool> requested_{false};
    std::shared_ptr<PropertyEnum> operation_;
    std::shared_ptr<PropertyEnum> psu_[2];
    std::shared_ptr<ObjectMethod<EzrStandbyNode>> standby_;
    std::shared_ptr<ObjectMethod<EzrStandbyNode>> wakeUp_;
    Gpio* pins_[2];
    TimerService& timers_;
    Log* log_;
    bool polling_ = false;
};

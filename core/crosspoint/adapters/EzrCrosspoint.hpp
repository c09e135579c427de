#pragma once

#include <cstdint>

#include "TimerService/TimerService.hpp"
#include "crosspoint/CrosspointHardwareInterface.hpp"
#include "hardware/health/ChipTemperatureInterface.hpp"
#include "protocols/debug/DebugProtocolCard.hpp"

// A frame's crosspoint chips behind one object: builds and configures the chips, hands the VIDEO
// layer its switching hardware, polls the chips every 100 ms, puts them into and out of standby,
// and serves their registers to the debug protocol as card 0.
//
// configure runs once on the boot thread; onTimer on the timer thread; standby on the main
// thread; the card side on the debug protocol's thread. The chip drivers guard the chips.
class EzrCrosspoint : public TimerService::CallbackInterface,
                      public DebugProtocolCard,
                      public ChipTemperatureInterface {
public:
    static constexpr uint32_t PollPeriodMs = 100;

    // timers is not owned and outlives the adapter.
    explicit EzrCrosspoint(TimerService& timers);
    // Unregisters the poll. A derived adapter unregisters first thing in its own destructor,
    // before it deletes the chips the poll uses.
    ~EzrCrosspoint() override;
    EzrCrosspoint(const EzrCrosspoint&) = delete;
    EzrCrosspoint& operator=(const EzrCrosspoint&) = delete;

    // Builds and configures the chips and starts the poll; false when nothing was built.
    virtual bool configure() = 0;
    // Owned by the adapter; null before configure.
    virtual CrosspointHardwareInterface* getHardwareInterface() = 0;
    virtual int getMaxTemperature() = 0;
    int getTemperature(uint8_t chip) override = 0;
    // Stops the poll and quiets the chips; exitStandby starts the poll again.
    virtual void enterStandby() = 0;
    virtual void exitStandby() = 0;

    using DebugProtocolCard::getChipName;
    using DebugProtocolCard::readRegisters;
    using DebugProtocolCard::writeRegisters;

protected:
    void startPolling();
    void stopPolling();

    TimerService& timers() const { return timers_; }

private:
    TimerService& timers_;
};
